// Internal: an SVG picture reduced to what it holds itself.
#pragma once
#include <QByteArray>
#include <string>

namespace vx {

// The SVG document without anything that would make its renderer read other files: every
// link ("href" in any namespace) that is neither a reference inside the document ("#id")
// nor a "data:" URI is dropped, and so are processing instructions (a style sheet named
// there is read from disk) and the document type declaration (its entities are already
// expanded into the text). A picture is drawn from its own bytes only, whoever made it:
// the renderer would otherwise embed any file the picture names, resolve a relative name
// against the working folder, and block for ever on a pipe.
// Throws EInvalidGraphic naming `what` when the bytes are not a well-formed XML document
// (also for compressed SVG, which this reader does not take).
QByteArray SelfContainedSvg(const QByteArray& svg, const std::string& what);

}  // namespace vx
