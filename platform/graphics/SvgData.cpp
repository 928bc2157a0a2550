/*
 * Rebuilds an SVG document token by token, reading it with Qt's XML stream reader and writing each
 * kept token to a new byte array. The copy keeps the original's spelling, while links to other
 * resources, the document type declaration and processing instructions are left out.
 */
#include "platform/graphics/SvgData.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "platform/core/Exceptions.h"

namespace vx {

namespace {

bool IsInsideReference(QStringView link) {
  return link.startsWith(u'#') || link.startsWith(u"data:");
}

}  // namespace

QByteArray SelfContainedSvg(const QByteArray& svg, const std::string& what) {
  // These two bytes open every gzip stream; the XML reader below would only report them as an XML
  // error.
  if (svg.startsWith("\x1f\x8b"))
    throw EInvalidGraphic("Compressed SVG picture " + what + " cannot be read");
  QXmlStreamReader in(svg);
  QByteArray out;
  QXmlStreamWriter w(&out);
  // Names are written as they were spelt (prefix included) and namespace declarations as
  // the attributes they were: the copy reads exactly like the original to the renderer.
  while (!in.atEnd()) {
    switch (in.readNext()) {
      case QXmlStreamReader::StartElement: {
        w.writeStartElement(in.qualifiedName().toString());
        for (const QXmlStreamNamespaceDeclaration& ns : in.namespaceDeclarations()) {
          const QString name = ns.prefix().isEmpty() ? QStringLiteral("xmlns")
                                                     : QStringLiteral("xmlns:") + ns.prefix().toString();
          w.writeAttribute(name, ns.namespaceUri().toString());
        }
        for (const QXmlStreamAttribute& a : in.attributes()) {
          // name() is the local name, so href in any namespace is matched here.
          if (a.name() == u"href" && !IsInsideReference(a.value())) continue;
          w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
        }
        break;
      }
      case QXmlStreamReader::DTD:
      case QXmlStreamReader::ProcessingInstruction:
        break;
      // After an error atEnd is true, so the loop stops and the check below throws.
      case QXmlStreamReader::Invalid:
        break;
      default:
        w.writeCurrentToken(in);
        break;
    }
  }
  if (in.hasError())
    throw EInvalidGraphic("Invalid SVG picture " + what + ": " + in.errorString().toStdString());
  return out;
}

}  // namespace vx
