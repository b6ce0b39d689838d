// Helpers shared by the tests: environment variables, temporary folders, file contents.
#pragma once

#include <optional>
#include <string>

namespace ovelt::testkit {

// Sets (or, with nothing, removes) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

void set_env(const std::string& name, const std::optional<std::string>& value);
std::optional<std::string> get_env(const std::string& name);

// A new empty folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

std::optional<std::string> read_whole_file(const std::string& path);
void write_whole_file(const std::string& path, const std::string& bytes);

// Whether this Windows test program runs under Wine (always false in the Linux build).
bool running_under_wine();

// The folder holding the program under test (ovelt or ovelt.exe), for tests that start it.
std::string build_folder();

}  // namespace ovelt::testkit
