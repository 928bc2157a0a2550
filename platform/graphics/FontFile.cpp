#include "platform/graphics/FontFile.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx {

namespace {

// A font file mapped read-only; unmapped with the last table handed out of it.
struct TMapping {
  const uint8_t* data = nullptr;
  size_t size = 0;
  ~TMapping() {
    if (data) munmap(const_cast<uint8_t*>(data), size);
  }
};

std::shared_ptr<const TMapping> MapFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  std::shared_ptr<TMapping> m;
  if (fstat(fd, &st) == 0 && st.st_size > 12) {
    void* p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      m = std::make_shared<TMapping>();
      m->data = static_cast<const uint8_t*>(p);
      m->size = size_t(st.st_size);
    }
  }
  close(fd);
  return m;
}

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t Be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

// The table tag of the face whose table directory starts at dir; empty when the file has no
// such table or the directory points outside the file.
std::span<const uint8_t> TableAt(const TMapping& m, size_t dir, uint32_t tag) {
  if (dir + 12 > m.size) return {};
  const size_t count = Be16(m.data + dir + 4);
  if (dir + 12 + count * 16 > m.size) return {};
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* rec = m.data + dir + 12 + i * 16;
    if (Be32(rec) != tag) continue;
    const uint64_t offset = Be32(rec + 8), length = Be32(rec + 12);
    if (offset + length > m.size) return {};
    return {m.data + offset, size_t(length)};
  }
  return {};
}

// The table directories of the faces in the file: one for a plain font, one per face for a
// collection ('ttcf').
std::vector<size_t> FaceDirectories(const TMapping& m) {
  if (Be32(m.data) != 0x74746366) return {0};
  std::vector<size_t> dirs;
  const size_t count = Be32(m.data + 8);
  for (size_t i = 0; i < count && 12 + i * 4 + 4 <= m.size; ++i) dirs.push_back(Be32(m.data + 12 + i * 4));
  return dirs;
}

bool Same(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

constexpr uint32_t kHead = 0x68656164, kMaxp = 0x6D617870, kName = 0x6E616D65;

struct TPlace {
  std::string path;
  size_t dir = 0;
};

// Where each face was found (by family, head and name tables), so that fontconfig is asked once per
// face in a process, not once per document. An empty path: not found.
std::mutex gPlacesMutex;
std::map<std::string, TPlace> gPlaces;

TPlace Find(std::string_view family, std::span<const uint8_t> head, std::span<const uint8_t> maxp,
           std::span<const uint8_t> name) {
  FcPattern* pattern = FcPatternCreate();
  const std::string familyName(family);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  std::vector<std::string> files;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
      files.emplace_back(reinterpret_cast<const char*>(file));
  }
  if (set) FcFontSetDestroy(set);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  for (const std::string& file : files) {
    const auto m = MapFile(file);
    if (!m) continue;
    for (size_t dir : FaceDirectories(*m))
      if (Same(TableAt(*m, dir, kHead), head) && Same(TableAt(*m, dir, kMaxp), maxp) &&
          Same(TableAt(*m, dir, kName), name))
        return {file, dir};
  }
  return {};
}

}  // namespace

pdf::TFontTables MappedFontTables(std::string_view family, std::span<const uint8_t> head,
                                  std::span<const uint8_t> maxp, std::span<const uint8_t> name) {
  if (head.empty() || maxp.empty()) return {};
  std::string key(family);
  key += '|';
  key.append(reinterpret_cast<const char*>(head.data()), head.size());
  key.append(reinterpret_cast<const char*>(name.data()), name.size());
  TPlace place;
  {
    std::lock_guard<std::mutex> lock(gPlacesMutex);
    auto it = gPlaces.find(key);
    if (it == gPlaces.end()) it = gPlaces.emplace(key, Find(family, head, maxp, name)).first;
    place = it->second;
  }
  if (place.path.empty()) return {};
  const auto m = MapFile(place.path);
  // The file changed under us since it was found: give up on it.
  if (!m || !Same(TableAt(*m, place.dir, kHead), head)) return {};
  return [m, dir = place.dir](uint32_t tag) {
    return pdf::TFontTable{TableAt(*m, dir, tag), m};
  };
}

}  // namespace vx
