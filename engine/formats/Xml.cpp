#include "engine/formats/Xml.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {

[[noreturn]] void Fail(std::string_view text, std::size_t offset, const std::string& reason) {
    offset = std::min(offset, text.size());
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    throw XmlParseError(reason, offset, line, static_cast<int>(offset - lineStart) + 1);
}

void CheckCharacters(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            Fail(text, i, "control character " + std::to_string(c) + " is not allowed in XML");
        }
    }
}

// Node offsets point at the name; step back to the "<" (of "<?" for a
// declaration) for the message.
std::size_t NodeStart(const pugi::xml_node& node) {
    const std::ptrdiff_t offset = node.offset_debug() - (node.type() == pugi::node_declaration ? 2 : 1);
    return offset > 0 ? static_cast<std::size_t>(offset) : 0;
}

// The flags of the parse whose tree is returned, and of the raw parse the
// checks below run on: the same nodes, without the conversions of text, so
// that every attribute of the returned tree (the declaration's included) is
// the one checked.
constexpr unsigned ParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_fragment;
constexpr unsigned RawParseFlags =
    ParseFlags & ~(pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute | pugi::parse_wnorm_attribute);

void CheckTopLevel(std::string_view text, const pugi::xml_document& document) {
    int roots = 0;
    bool first = true;
    for (const pugi::xml_node& node : document.children()) {
        switch (node.type()) {
            case pugi::node_element:
                if (++roots > 1) {
                    Fail(text, NodeStart(node), "more than one root element");
                }
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                Fail(text, static_cast<std::size_t>(std::max<std::ptrdiff_t>(node.offset_debug(), 0)),
                     "text outside the root element");
            case pugi::node_declaration:
                if (!first) {
                    Fail(text, NodeStart(node), "XML declaration is not at the start");
                }
                break;
            default:
                break;
        }
        first = false;
    }
    if (roots == 0) {
        Fail(text, text.size(), "no root element");
    }
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsXmlChar(unsigned long c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// `raw` is text as it stands in the input, starting at byte `offset`: every
// "&" must begin a predefined entity or a character reference to a valid
// character (pugixml keeps anything else as literal text).
void CheckReferences(std::string_view text, std::string_view raw, std::size_t offset) {
    static constexpr std::string_view kPredefined[] = {"amp;", "lt;", "gt;", "quot;", "apos;"};
    for (std::size_t i = raw.find('&'); i != std::string_view::npos; i = raw.find('&', i + 1)) {
        const std::string_view rest = raw.substr(i + 1);
        bool valid = false;
        for (std::string_view name : kPredefined) {
            valid = valid || rest.starts_with(name);
        }
        if (!valid && rest.starts_with('#')) {
            const bool hex = rest.size() > 1 && rest[1] == 'x';
            const unsigned long base = hex ? 16 : 10;
            const std::size_t first = hex ? 2 : 1;
            std::size_t end = first;
            unsigned long code = 0;
            for (; end < rest.size(); ++end) {
                const int digit = DigitValue(rest[end]);
                if (digit < 0 || static_cast<unsigned long>(digit) >= base) {
                    break;
                }
                code = std::min(code * base + static_cast<unsigned long>(digit), 0x110000ul);  // saturate
            }
            valid = end > first && end < rest.size() && rest[end] == ';' && IsXmlChar(code);
        }
        if (!valid) {
            Fail(text, offset + i, "undefined entity or invalid character reference");
        }
    }
}

// Runs over a second parse without unescaping, where text values are the
// input's own bytes.
class RawContentCheck : public pugi::xml_tree_walker {
public:
    explicit RawContentCheck(std::string_view text) : mText(text) {}

    bool for_each(pugi::xml_node& node) override {
        const std::size_t offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(node.offset_debug(), 0));
        if (node.type() == pugi::node_pcdata) {
            const std::string_view raw = node.value();
            CheckReferences(mText, raw, offset);
            const std::size_t end = raw.find("]]>");
            if (end != std::string_view::npos) {
                Fail(mText, offset + end, "\"]]>\" is not allowed in text");
            }
        }
        const bool hasAttributes = node.type() == pugi::node_element || node.type() == pugi::node_declaration;
        if (!hasAttributes || !node.first_attribute()) {
            return true;
        }
        mNames.clear();
        for (const pugi::xml_attribute& attribute : node.attributes()) {
            mNames.emplace_back(attribute.name());
            // Parsed in place without conversions, so the value lies at the
            // same distance from the element name as in the input.
            CheckReferences(mText, attribute.value(), offset + static_cast<std::size_t>(attribute.value() - node.name()));
        }
        std::sort(mNames.begin(), mNames.end());
        const auto duplicate = std::adjacent_find(mNames.begin(), mNames.end());
        if (duplicate != mNames.end()) {
            Fail(mText, NodeStart(node), "duplicate attribute \"" + std::string(*duplicate) + "\"");
        }
        return true;
    }

private:
    std::string_view mText;
    std::vector<std::string_view> mNames;
};

class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : mOut(out) {}
    void write(const void* data, std::size_t size) override {
        mOut.append(static_cast<const char*>(data), size);
    }

private:
    std::string& mOut;
};

}  // namespace

XmlParseError::XmlParseError(const std::string& reason, std::size_t offset, int line, int column)
    : std::runtime_error("XML error at line " + std::to_string(line) + ", column " + std::to_string(column) +
                         " (byte " + std::to_string(offset) + "): " + reason),
      mOffset(offset),
      mLine(line),
      mColumn(column) {}

pugi::xml_document ParseXml(std::string_view text) {
    CheckCharacters(text);
    pugi::xml_document document;
    // Fragment mode keeps text outside the root as nodes, so that it can be
    // refused below instead of being dropped silently.
    const pugi::xml_parse_result result =
        document.load_buffer(text.data(), text.size(), ParseFlags, pugi::encoding_utf8);
    if (!result) {
        Fail(text, static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0)), result.description());
    }
    CheckTopLevel(text, document);

    pugi::xml_document raw;
    if (raw.load_buffer(text.data(), text.size(), RawParseFlags, pugi::encoding_utf8)) {
        RawContentCheck check(text);
        raw.traverse(check);
    }
    return document;
}

pugi::xml_document ParseXml(std::span<const std::uint8_t> bytes) {
    return ParseXml(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string SaveXml(const pugi::xml_document& document) {
    std::string out;
    unsigned flags = pugi::format_indent;
    if (document.first_child().type() != pugi::node_declaration) {
        out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
        flags |= pugi::format_no_declaration;
    }
    StringWriter writer(out);
    document.save(writer, "  ", flags, pugi::encoding_utf8);
    return out;
}

}  // namespace engine
