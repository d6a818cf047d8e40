#pragma once

#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// A document that is not well-formed. Line and column count from 1, the
// column in bytes; Offset is the byte offset in the input.
class XmlParseError : public std::runtime_error {
public:
    XmlParseError(const std::string& reason, std::size_t offset, int line, int column);
    std::size_t Offset() const { return mOffset; }
    int Line() const { return mLine; }
    int Column() const { return mColumn; }

private:
    std::size_t mOffset;
    int mLine;
    int mColumn;
};

// Parses UTF-8 XML (a leading signature is allowed). Beyond what pugixml
// checks, refuses documents without exactly one root element, text outside
// the root, an XML declaration that is not first, duplicate attributes,
// control characters other than tab, line feed and carriage return, "]]>" in
// text, and any "&" that does not start a predefined entity or a reference to
// a valid character. DTDs are skipped, so no entity is ever expanded and
// nothing external is read. Throws XmlParseError.
pugi::xml_document ParseXml(std::string_view text);
pugi::xml_document ParseXml(std::span<const std::uint8_t> bytes);

// UTF-8 text, one element per line indented two spaces per level, beginning
// with the document's own declaration or, when it has none,
// <?xml version="1.0" encoding="utf-8"?>.
std::string SaveXml(const pugi::xml_document& document);

}  // namespace engine
