// The print system's user forms: named paper sizes shared by every printer and by every
// program of the user, kept in a small text file that outlives the program.
//
// File: $XDG_CONFIG_HOME/vxreport/forms.txt (~/.config/vxreport/forms.txt when unset), or the
// path given to the constructor / SetPath. Layout, UTF-8:
//   vxreport-forms 1
//   <number> <width> <height> <left> <top> <right> <bottom> <name>
// with sizes and the imageable area in thousandths of a millimetre, as the form records count
// them, and the name running to the end of the line. The file is re-read on every access (other
// programs may change it) and rewritten whole through a temporary file and a rename, so a
// reader never sees half a file. Unreadable lines (a number missing or beyond 32 bits, a name
// the database would not take) are skipped; lines may end in CR LF.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/core/Types.h"

namespace vx {

// A form record (level 1): Flags 0 for a user form; sizes in thousandths of a millimetre.
struct TFormInfo {
  uint32_t Flags = 0;
  String Name;
  int Width = 0, Height = 0;
  TRect ImageableArea;
};

struct TStoredForm {
  TFormInfo Form;
  // The paper number the form has in every printer's paper list: fixed when the form is added,
  // from kFirstNumber up, so a device mode that selected it keeps selecting it.
  uint16_t Number = 0;
};

class TFormsDatabase {
 public:
  static constexpr uint16_t kFirstNumber = 512;
  static constexpr size_t kMaxNameLength = 63;  // the form-name buffer's room
  // The device mode carries a user paper's sides as 16-bit tenths of a millimetre.
  static constexpr int kMaxSize = 3'276'700;  // 3.2767 m, in thousandths of a millimetre

  TFormsDatabase();  // the default path
  explicit TFormsDatabase(std::string path);
  static std::string DefaultPath();
  const std::string& Path() const { return path_; }
  void SetPath(std::string path) { path_ = std::move(path); }

  std::vector<TStoredForm> Forms() const;
  // Adds a form; false when the name is taken, empty, longer than kMaxNameLength, the size is
  // not positive or above kMaxSize, or the file cannot be written.
  bool Add(const TFormInfo& form);
  // Replaces the form named `name` (the record may rename it); false when there is none.
  bool Set(StringView name, const TFormInfo& form);
  bool Delete(StringView name);

 private:
  bool Valid(const TFormInfo& form) const;
  bool Write(const std::vector<TStoredForm>& forms) const;
  std::string path_;
};

}  // namespace vx
