#pragma once
// A new 2HD floppy image, formatted as Human68k formats one: a boot sector with the BPB, two
// FATs and an empty root directory, the data sectors filled as a freshly formatted track is.

#include <vector>

#include "core/types.h"

// 1024-byte sectors, 8 a track, 2 heads, 77 cylinders: 1232 sectors, 1261568 bytes.
constexpr u32 BLANK_SECTOR_BYTES = 1024;
constexpr u32 BLANK_SECTORS = 1232;
constexpr u32 BLANK_RESERVED_SECTORS = 1;
constexpr u32 BLANK_FATS = 2;
constexpr u32 BLANK_FAT_SECTORS = 2;
constexpr u32 BLANK_ROOT_ENTRIES = 192;
constexpr u8 BLANK_MEDIA = 0xFE;
constexpr u8 BLANK_FILL = 0xE5;

constexpr const char* TEXT_NEW_FLOPPY_TITLE = "新しいフロッピーイメージの保存先";

std::vector<u8> blank_2hd_image();
