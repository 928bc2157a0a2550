/*
 * Keeps named user forms in a line-per-form text file that is read again in full on every call.
 * Forms parses the file and silently drops any line that does not parse or that Valid refuses.
 * Add, Set and Delete each do a read-modify-write: they load Forms, change the list and hand all
 * of it to Write, which rebuilds the text from scratch. Names are matched case-insensitively
 * through UpperCase.
 */
#include "platform/print/FormsDatabase.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <pwd.h>
#include <unistd.h>

#include "platform/core/Streams.h"

namespace vx {

namespace fs = std::filesystem;

namespace {
constexpr const char* kHeader = "vxreport-forms 1";
constexpr std::uintmax_t kMaxFileSize = 1 << 20;
constexpr size_t kMaxForms = 4096;
}  // namespace

TFormsDatabase::TFormsDatabase() : path_(DefaultPath()) {}
TFormsDatabase::TFormsDatabase(std::string path) : path_(std::move(path)) {}

std::string TFormsDatabase::DefaultPath() {
  std::string base;
  // XDG_CONFIG_HOME is used only when it is an absolute path; otherwise HOME is tried, then the
  // passwd entry, then the current directory.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') base = x;
  else if (const char* h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.config";
  else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) base = std::string(pw->pw_dir) + "/.config";
  else base = ".";  // never a shared folder such as /tmp
  return base + "/vxreport/forms.txt";
}

std::vector<TStoredForm> TFormsDatabase::Forms() const {
  std::vector<TStoredForm> forms;
  std::error_code ec;
  // A missing or unreadable file sets ec and yields no forms, and so does a file above 1 MiB.
  if (fs::file_size(path_, ec) > kMaxFileSize || ec) return forms;
  std::ifstream in(path_, std::ios::binary);
  std::string line;
  // A file saved by an editor that ends lines with CR LF reads the same.
  auto next = [&in, &line] {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };
  if (!next() || line != kHeader) return forms;
  // Reading stops once kMaxForms forms have been accepted.
  while (next() && forms.size() < kMaxForms) {
    std::istringstream ls(line);
    long long v[7];
    bool ok = true;
    // A number that an int cannot hold is unreadable, not wrapped into another size.
    for (auto& x : v)
      ok = ok && static_cast<bool>(ls >> x) && x >= INT32_MIN && x <= INT32_MAX;
    // Exactly one space must separate the seven numbers from the name, which runs to the end of
    // the line: "512 210000 297000 0 0 210000 297000 My A4" gives number 512 and name "My A4".
    if (!ok || ls.get() != ' ') continue;
    std::string name;
    std::getline(ls, name);
    TStoredForm f;
    f.Number = static_cast<uint16_t>(v[0]);
    f.Form.Name = FromUtf8(name);
    f.Form.Width = static_cast<int>(v[1]);
    f.Form.Height = static_cast<int>(v[2]);
    f.Form.ImageableArea = Rect(static_cast<int>(v[3]), static_cast<int>(v[4]),
                                static_cast<int>(v[5]), static_cast<int>(v[6]));
    // The range check uses the unnarrowed long long, so a number outside 512..0x7FFF is dropped
    // rather than wrapped by the uint16_t cast.
    if (v[0] < kFirstNumber || v[0] > 0x7FFF || !Valid(f.Form)) continue;
    forms.push_back(std::move(f));
  }
  return forms;
}

bool TFormsDatabase::Valid(const TFormInfo& f) const {
  if (f.Name.empty() || f.Name.size() > kMaxNameLength) return false;
  for (char16_t c : f.Name)
    if (c < u' ') return false;  // one form per line
  return f.Width > 0 && f.Height > 0 && f.Width <= kMaxSize && f.Height <= kMaxSize;
}

bool TFormsDatabase::Write(const std::vector<TStoredForm>& forms) const {
  std::error_code ec;
  fs::path target(path_);
  // A failure to create the folder is not reported here; it shows up as a failed write.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  std::ostringstream out;
  out << kHeader << '\n';
  for (const auto& f : forms) {
    const TRect& a = f.Form.ImageableArea;
    out << f.Number << ' ' << f.Form.Width << ' ' << f.Form.Height << ' ' << a.Left << ' '
        << a.Top << ' ' << a.Right << ' ' << a.Bottom << ' ' << ToUtf8(f.Form.Name) << '\n';
  }
  const std::string text = out.str();
  try {
    WriteFileBytes(FromUtf8(path_), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  } catch (const EFCreateError&) {
    return false;
  }
  return true;
}

bool TFormsDatabase::Add(const TFormInfo& form) {
  if (!Valid(form)) return false;
  std::vector<TStoredForm> forms = Forms();
  uint16_t number = kFirstNumber;
  for (const auto& f : forms) {
    if (UpperCase(f.Form.Name) == UpperCase(form.Name)) return false;
    // The new number is one above the highest in use: forms 512 and 515 give 516, so a deleted
    // number comes back only when it was the highest.
    if (f.Number >= number) number = static_cast<uint16_t>(f.Number + 1);
  }
  if (forms.size() >= kMaxForms || number > 0x7FFF) return false;
  forms.push_back({form, number});
  return Write(forms);
}

bool TFormsDatabase::Set(StringView name, const TFormInfo& form) {
  if (!Valid(form)) return false;
  std::vector<TStoredForm> forms = Forms();
  for (auto& f : forms)
    if (UpperCase(f.Form.Name) == UpperCase(name)) {
      // Renaming onto a name another form holds is refused; keeping the same name, even in a
      // different case, is allowed. The stored number never changes.
      for (const auto& other : forms)
        if (&other != &f && UpperCase(other.Form.Name) == UpperCase(form.Name)) return false;
      f.Form = form;
      return Write(forms);
    }
  return false;
}

bool TFormsDatabase::Delete(StringView name) {
  std::vector<TStoredForm> forms = Forms();
  // Only the first case-insensitive match is removed, and the whole list is then written back.
  for (auto it = forms.begin(); it != forms.end(); ++it)
    if (UpperCase(it->Form.Name) == UpperCase(name)) {
      forms.erase(it);
      return Write(forms);
    }
  return false;
}

}  // namespace vx
