/*
 * Before each test body, SetUp routes the drives' write-back callback to a record in the fixture,
 * which counts the calls and keeps a copy of the latest drive and image.
 */
#pragma once
// A machine whose floppy drives hand their write-backs to the test.

#include <vector>

#include "machine_fixture.h"

struct WriteBack {
  u32 calls = 0;
  u32 drive = 99;
  std::vector<u8> image;

  static void capture(void* user, u32 drive, const u8* bytes, u32 size) {
    auto* w = static_cast<WriteBack*>(user);
    ++w->calls;
    w->drive = drive;
    w->image.assign(bytes, bytes + size);
  }
};

struct FloppyTest : MachineTest {
  WriteBack written;
  FloppyDrives* f = nullptr;

  void SetUp() override {
    MachineTest::SetUp();
    f = m->fdd;
    f->write_back = WriteBack::capture;
    f->write_back_user = &written;
  }
};
