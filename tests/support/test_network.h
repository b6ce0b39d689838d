// The guard of the tests that broadcast discovery probes: they run only inside the network
// namespaces that their scripts make, where every adapter that is up has loopback addresses or
// addresses of the test's subnet 10.213.0.0/24.
#pragma once

#include <gtest/gtest.h>

#include "platform/net.h"
#include "tablet/discovery.h"

namespace ovelt::testkit {

// Whether this process is inside such a namespace; otherwise the first address outside.
inline testing::AssertionResult inside_test_network() {
  for (const auto& adapter : link::list_adapters()) {
    for (const auto& unicast : adapter.unicast) {
      const auto& b = unicast.address.bytes;
      const bool test_subnet = b[0] == 10 && b[1] == 213 && b[2] == 0;
      if (b[0] != 127 && !test_subnet && adapter.up) {
        return testing::AssertionFailure()
               << "not inside the test's namespace: " << platform::ip_address_text(unicast.address);
      }
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace ovelt::testkit
