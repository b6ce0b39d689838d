// The driver modes with real device nodes, through the system's device installer: the program
// creates the node of a test INF's root-enumerated display device, finds it from a separate
// process and removes it. They run in a prefix of their own (see
// tests/screen/driver/CMakeLists.txt), so that the nodes never meet the driver tests of the shared
// prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver_modes.h"
#include "platform/driver_setup.h"
#include "platform/files.h"
#include "platform/unicode.h"
#include "support/log_file.h"
#include "support/result_assertions.h"
#include "support/run_program.h"
#include "support/test_env.h"
#include "support/test_log.h"

namespace ovelt {

using namespace ovelt::screen;

namespace {

// A display-class INF for a root-enumerated device with the driver's hardware id; it installs
// no files and no service.
constexpr std::string_view TEST_INF =
    "[Version]\r\n"
    "Signature=\"$WINDOWS NT$\"\r\n"
    "Class=Display\r\n"
    "ClassGuid={4d36e968-e325-11ce-bfc1-08002be10318}\r\n"
    "Provider=%Provider%\r\n"
    "DriverVer=01/01/2024,1.0.0.0\r\n"
    "\r\n"
    "[Manufacturer]\r\n"
    "%Provider%=Models,NTamd64\r\n"
    "\r\n"
    "[Models.NTamd64]\r\n"
    "%DeviceName%=Install,Root\\MttVDD\r\n"
    "\r\n"
    "[Install]\r\n"
    "\r\n"
    "[Install.Services]\r\n"
    "AddService=,2\r\n"
    "\r\n"
    "[Strings]\r\n"
    "Provider=\"Ovelt tests\"\r\n"
    "DeviceName=\"Ovelt test display\"\r\n";

// Creates a display-class node with this hardware-id list (UTF-16LE bytes) the way the install
// mode does; true when it was registered.
bool register_node(const std::vector<uint8_t>& hardware_ids) {
  auto opened = platform::setup_di_create_device_info_list(platform::WIN_GUID_DEVCLASS_DISPLAY);
  if (!opened) return false;
  platform::DevInfoData data;
  const std::u16string name = u"Display";
  return platform::setup_di_create_device_info(*opened, name.c_str(),
                                               platform::WIN_GUID_DEVCLASS_DISPLAY,
                                               platform::WIN_DICD_GENERATE_ID, data) &&
         platform::setup_di_set_device_registry_property(
             *opened, data, platform::WIN_SPDRP_HARDWAREID, hardware_ids) &&
         platform::setup_di_call_class_installer(platform::WIN_DIF_REGISTERDEVICE, *opened, data);
}

// Every display-class node, with its whole hardware-id property (empty when it has none).
struct Node {
  platform::DevInfoData data;
  std::vector<uint8_t> hardware_ids;
};
std::vector<Node> display_nodes(platform::DeviceInfoSet& set) {
  auto opened = platform::setup_di_get_class_devs(platform::WIN_GUID_DEVCLASS_DISPLAY, 0);
  EXPECT_OK(opened);
  if (opened) set = std::move(*opened);
  std::vector<Node> nodes;
  for (uint32_t i = 0;; ++i) {
    Node node;
    if (!platform::setup_di_enum_device_info(set, i, node.data)) break;
    std::vector<uint8_t> buffer(8192);
    if (platform::setup_di_get_device_registry_property(set, node.data,
                                                        platform::WIN_SPDRP_HARDWAREID, buffer)) {
      node.hardware_ids = std::move(buffer);
    }
    nodes.push_back(std::move(node));
  }
  return nodes;
}

// A hardware-id list of UTF-16LE texts, each ended by a NUL, and the empty text that ends it.
std::vector<uint8_t> multi_string(const std::vector<std::string>& ids) {
  std::u16string units;
  for (const auto& id : ids) units += utf8_to_utf16(id) + u'\0';
  units += u'\0';
  return utf16le(units);
}

bool starts_with_bytes(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

class DeviceNode : public testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::get_env("OVELT_TEST_DEVICE_NODE")) {
      GTEST_SKIP() << "runs in the prefix of its own that the test screen.driver.device_node uses";
    }
    testkit::write_whole_file(inf_, std::string(TEST_INF));
    remove_test_nodes();
    ASSERT_EQ(test_node_count(), 0u);
  }

  void TearDown() override {
    if (testkit::get_env("OVELT_TEST_DEVICE_NODE")) remove_test_nodes();
  }

  // Nodes this file makes: the driver's id in any letter case, in a list of any length.
  static bool is_test_node(const Node& node) { return hardware_ids_name_driver(node.hardware_ids); }

  static size_t test_node_count() {
    platform::DeviceInfoSet set;
    const auto nodes = display_nodes(set);
    return static_cast<size_t>(std::count_if(nodes.begin(), nodes.end(), is_test_node));
  }

  static void remove_test_nodes() {
    platform::DeviceInfoSet set;
    for (auto& node : display_nodes(set)) {
      if (is_test_node(node)) {
        (void)platform::setup_di_call_class_installer(platform::WIN_DIF_REMOVE, set, node.data);
      }
    }
  }

  std::optional<int> run(const std::vector<std::string>& args) const {
    return testkit::run_program(testkit::ovelt_program(), args);
  }

  testkit::TestLog log_;
  std::string inf_ = log_.file("mttvdd_test.inf");
};

TEST_F(DeviceNode, InstallFindRemoveFromSeparateProcesses) {
  EXPECT_EQ(run({"--surucu-var-mi"}), std::optional<int>(1));

  ASSERT_EQ(run({"--surucu-kur", inf_}), std::optional<int>(0)) << log_.text();
  EXPECT_EQ(run({"--surucu-var-mi"}), std::optional<int>(0));

  // One node of the display class, with exactly the hardware-id list the program wrote.
  {
    auto found = find_driver_devices();
    ASSERT_TRUE(found.has_value()) << found.error().text;
    ASSERT_EQ(found->devices.size(), 1u);
    EXPECT_EQ(found->devices[0].class_guid, platform::WIN_GUID_DEVCLASS_DISPLAY);
    std::vector<uint8_t> buffer(1024);
    ASSERT_OK(platform::setup_di_get_device_registry_property(
        found->set, found->devices[0], platform::WIN_SPDRP_HARDWAREID, buffer));
    const auto written = driver_hardware_id_list();
    EXPECT_TRUE(starts_with_bytes(buffer, written));
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<ptrdiff_t>(written.size()), buffer.end(),
                            [](uint8_t b) { return b == 0; }));
  }

  // A second install finds the node and only updates the driver.
  ASSERT_EQ(run({"--surucu-kur", inf_}), std::optional<int>(0)) << log_.text();
  EXPECT_EQ(test_node_count(), 1u);

  ASSERT_EQ(run({"--surucu-kaldir", inf_}), std::optional<int>(0)) << log_.text();
  EXPECT_EQ(run({"--surucu-var-mi"}), std::optional<int>(1));
  EXPECT_EQ(test_node_count(), 0u);

  // The presence test writes nothing; install and remove one line each.
  const std::string installed = testkit::as_logged("--surucu-kur " + inf_ + ": tamam");
  EXPECT_EQ(log_.messages(),
            (std::vector<std::string>{installed, installed,
                                      testkit::as_logged("--surucu-kaldir " + inf_ + ": tamam")}));
}

TEST_F(DeviceNode, EveryNodeOfTheDriverIsRemovedWhateverTheLetterCase) {
  // The id in upper-case letters after another id, and one more node with the id as written.
  ASSERT_TRUE(register_node(multi_string({"PCI\\VEN_1234&DEV_0001", "ROOT\\MTTVDD"})));
  EXPECT_TRUE(driver_present());
  EXPECT_EQ(run({"--surucu-var-mi"}), std::optional<int>(0));
  ASSERT_TRUE(register_node(driver_hardware_id_list()));
  EXPECT_EQ(test_node_count(), 2u);

  ASSERT_EQ(run({"--surucu-kaldir", inf_}), std::optional<int>(0)) << log_.text();
  EXPECT_EQ(run({"--surucu-var-mi"}), std::optional<int>(1));
  EXPECT_EQ(test_node_count(), 0u);
}

TEST_F(DeviceNode, AHardwareIdListLongerThan1024BytesIsNotFound) {
  // 600 units of other ids before the driver's: the read into 1024 bytes fails and the node is
  // skipped, so it is neither present nor removed.
  ASSERT_TRUE(register_node(multi_string({std::string(599, 'X'), "Root\\MttVDD"})));
  EXPECT_FALSE(driver_present());
  EXPECT_EQ(run({"--surucu-var-mi"}), std::optional<int>(1));
  EXPECT_EQ(run({"--surucu-kaldir", inf_}), std::optional<int>(0)) << log_.text();
  EXPECT_EQ(test_node_count(), 1u);
}

TEST_F(DeviceNode, AFileThatIsNoInfEndsTheInstallWithTwo) {
  testkit::write_whole_file(inf_, "this is not an INF file\r\n");
  EXPECT_EQ(run({"--surucu-kur", inf_}), std::optional<int>(2));
  // Wine refuses such a file without setting an error code, so the HRESULT is all zeros.
  const auto messages = log_.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with(testkit::as_logged("--surucu-kur " + inf_ + ": ")))
      << messages[0];
  EXPECT_TRUE(messages[0].ends_with("(0x00000000)")) << messages[0];
  EXPECT_EQ(messages[0].find("tamam"), std::string::npos) << messages[0];
  EXPECT_EQ(run({"--surucu-var-mi"}), std::optional<int>(1));
  EXPECT_EQ(test_node_count(), 0u);
}

}  // namespace
}  // namespace ovelt
