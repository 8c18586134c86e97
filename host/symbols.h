#pragma once
// The symbols of an ELF file (a program's own build output), so that traces and disassembly show
// names for addresses.

#include <string>
#include <vector>

#include "core/types.h"

struct Symbol {
  u32 address;
  std::string name;
};

struct SymbolTable {
  // By address; of several names at one address the first the file lists.
  std::vector<Symbol> symbols;
};

// False with a message when the file cannot be read as ELF or holds no symbols.
bool symbols_load(const std::string& path, SymbolTable& table, std::string& error);
// The name at exactly this address, or null.
const char* symbols_name_at(const SymbolTable& table, u32 address);
// The symbol at or below this address, or null: for "name+offset".
const Symbol* symbols_containing(const SymbolTable& table, u32 address);
