#pragma once
// The program in a folder of its own, with the test ROMs beside it and a settings file there too,
// so that nothing a test runs reaches the user's configuration folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "fake_platform.h"
#include "host/core.h"
#include "temp_dir.h"
#include "tests/core/machine_fixture.h"

inline void write_test_file(const std::filesystem::path& path, const std::vector<u8>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<u8> read_test_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

struct AppFixture : ::testing::Test {
  TempDir dir;
  FakePlatform pf;
  std::unique_ptr<Application> app = std::make_unique<Application>();
  HostCore* core = &app->core;

  void SetUp() override {
    write_test_file(dir.path / "pelkora.ini", {});
    write_test_file(dir.path / "IPLROM.DAT", make_ipl());
    write_test_file(dir.path / "CGROM.DAT", make_cgrom());
    app_construct(app.get(), &pf, dir.path / "pelkora");
    ASSERT_EQ(app->settings.ini_path, dir.path / "pelkora.ini");
    pf.window = &app->window;
  }
  void TearDown() override { core_destroy(core); }
};
