/*
 * Reads the symbol tables of an ELF file through libelf into one list sorted by address, which two
 * binary searches then answer from. Loading comes first, and a pointer the searches return lasts
 * until the table is changed.
 */
#include "symbols.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

bool named_symbol(const GElf_Sym& s, const char* name) {
  const int type = GELF_ST_TYPE(s.st_info);
  // Section and file entries and undefined symbols are dropped; untyped ones stay, as assembler
  // labels often have no type.
  return name && *name && s.st_shndx != SHN_UNDEF && (type == STT_FUNC || type == STT_OBJECT || type == STT_NOTYPE);
}

void read_symbols(Elf* elf, SymbolTable& table) {
  for (Elf_Scn* section = elf_nextscn(elf, nullptr); section; section = elf_nextscn(elf, section)) {
    GElf_Shdr header;
    if (!gelf_getshdr(section, &header) || header.sh_type != SHT_SYMTAB || !header.sh_entsize) continue;
    Elf_Data* data = elf_getdata(section, nullptr);
    if (!data) continue;
    const size_t count = header.sh_size / header.sh_entsize;
    for (size_t i = 0; i < count; ++i) {
      GElf_Sym s;
      if (!gelf_getsym(data, int(i), &s)) continue;
      const char* name = elf_strptr(elf, header.sh_link, s.st_name);
      // Addresses are cut to 24 bits, 0x01001234 to 0x001234, so lookups must pass addresses cut
      // alike. The name is copied, as libelf's string goes with elf_end.
      if (named_symbol(s, name)) table.symbols.push_back({u32(s.st_value) & 0xFFFFFF, name});
    }
  }
  // Stable, so names sharing an address keep the file's order, on which symbols_name_at relies.
  std::stable_sort(table.symbols.begin(), table.symbols.end(),
                   [](const Symbol& a, const Symbol& b) { return a.address < b.address; });
}

}  // namespace

bool symbols_load(const std::string& path, SymbolTable& table, std::string& error) {
  table.symbols.clear();
  if (elf_version(EV_CURRENT) == EV_NONE) {
    error = "the ELF library is unusable";
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    error = "symbol file " + path + ": " + std::strerror(errno);
    return false;
  }
  Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
  if (elf && elf_kind(elf) == ELF_K_ELF) read_symbols(elf, table);
  else error = "symbol file " + path + " is no ELF file";
  // libelf may still use the descriptor, so it ends before the close.
  if (elf) elf_end(elf);
  ::close(fd);
  if (error.empty() && table.symbols.empty()) error = "symbol file " + path + " holds no symbols";
  return error.empty();
}

const char* symbols_name_at(const SymbolTable& table, u32 address) {
  auto at = std::lower_bound(table.symbols.begin(), table.symbols.end(), address,
                             [](const Symbol& s, u32 a) { return s.address < a; });
  return at != table.symbols.end() && at->address == address ? at->name.c_str() : nullptr;
}

const Symbol* symbols_containing(const SymbolTable& table, u32 address) {
  // With symbols at 0x1000 and 0x1010, 0x1008 gives the first. Far past the last symbol the last
  // is still given, as sizes are not kept.
  auto after = std::upper_bound(table.symbols.begin(), table.symbols.end(), address,
                                [](u32 a, const Symbol& s) { return a < s.address; });
  return after == table.symbols.begin() ? nullptr : &*(after - 1);
}
