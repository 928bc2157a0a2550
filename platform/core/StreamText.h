// The readable text form of a component stream, convertible both ways without loss
// (binary -> text -> binary gives the same bytes).
//
//   object Form1: TForm1                 a component: name, class; "flags F2 3" after the
//     Tag = 5                            class keeps a filer-flag byte (and child position)
//     Caption = 'Sales'                  strings: quoted parts and #n escapes, concatenated
//     Width = 2099                       integers; a width other than the smallest is kept
//     Font.Height = -37                    as a suffix: 5:i32 (i8, i16, i32, i64)
//     Align = taCenter                   identifiers; True, False, nil
//     Ratio = 1.4145:ext                 floats: decimal (ext default, :f32, :f64) or raw
//     Options = [boPrintBtn, boCloseBtn]   bytes $hex:ext when decimal cannot hold them
//     Data = {0A1B2C}                    byte blocks in hex (long ones wrapped)
//     DesignPaperValue = (               lists, one value per line
//       'A4'
//       2099)
//     Columns = <                        collections: item [order] ... end
//       item
//         Width = 300
//       end>
//     object Query1: TQuery              child components
//     end
//   end
//
// A string without prefix is written with the type the string rule gives its text; other
// types carry a prefix: s'..' (06), l'..' (0C), u'..' (14), w'..' (12); i'..' is an
// identifier that is not a plain word. In prefixed byte strings #n is one byte, in w'..'
// one UTF-16 unit; in unprefixed strings it is a character. "//" starts a comment.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "platform/core/Streams.h"

namespace vx {

// Raises EReadError for a malformed stream. With ExpandNested, byte blocks that hold a
// complete component stream are also shown decoded, as comments (the "dump" view).
std::string ComponentStreamToText(std::span<const uint8_t> Bytes, bool ExpandNested = false);
// Raises EReadError (with the line number) for malformed text.
TBytes ComponentTextToStream(std::string_view Text);
bool IsBinaryComponentStream(std::span<const uint8_t> Bytes);

}  // namespace vx
