/*
 * Converts a track description between memory and XML text, and edits the copy held in Data.
 * Writing walks the structure through a small indenting text builder; reading walks the parsed
 * elements into a new structure, which replaces Data once it is complete. Loading leaves old
 * layouts as they are, while saving and the edits that add, remove or replace entries first run
 * UpgradeToLatestFormat. That upgrade consults the authoring database if one is set up and goes on
 * without it otherwise.
 */
#include "tracks/authoring/TrackData.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "core/log/Logger.h"
#include "engine/formats/Xml.h"
#include "engine/scene/Transform.h"
#include "engine/storage/Files.h"
#include "tracks/authoring/TrackSegment.h"

namespace kiln {

using SD = TrackData::SerializedData;

// The extension comes without a leading dot, and a value outside the enum gives an empty string.
std::string TrackData::GetFileExtension(FileFormat fileFormat) {
    return fileFormat == FileFormat::BasicXML ? "svtd_xml" : "";
}

// The comparison is exact, so case matters and a leading dot prevents a match. An extension that
// matches nothing still yields BasicXML, so the result can't be used to test whether a file is
// supported. A new format has to be added to the list in this loop to be found.
TrackData::FileFormat TrackData::GetFileFormat(const std::string& fileExtension) {
    for (FileFormat f : {FileFormat::BasicXML}) {
        if (GetFileExtension(f) == fileExtension) return f;
    }
    return FileFormat::BasicXML;
}

// ---- Writing --------------------------------------------------------------------

namespace {

// Indexed by the numeric value of SeriesTypes when writing and searched for the same index when
// reading, so the order here must follow the enum. Changing a word makes files that hold the old
// one unreadable.
const char* const kSeries[] = {"Easy", "Medium", "Hard", "Expert"};

// Works character by character, so the ampersand of an inserted entity isn't escaped again: "a<b"
// becomes "a&lt;b". Quotes stay as they are, which is enough because the values are written as
// element text and not as attributes.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// The shortest text that reads back to the same float.
std::string FloatText(float v) {
    // std::to_chars would spell these "nan" and "inf"; the spellings here are the ones XML Schema
    // uses for floats and the ones ReadFloat compares against.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    // std::to_chars writes no terminating zero, so the string is built from the start and end
    // pointers. The shortest form of a float fits the buffer with room to spare.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// Collects the document as one string, indented by two spaces per level. The caller passes the
// depth and must pair Open with Close itself, since nothing here tracks the nesting.
class Writer {
public:
    // The text goes in unescaped, so strings that come from data must pass through Escape or Text
    // first. Empty text becomes a self-closing element, which ReadText turns back into an empty
    // string.
    void Value(int depth, const char* name, const std::string& text) {
        Pad(depth);
        if (text.empty()) {
            mOut += "<" + std::string(name) + " />\n";
        } else {
            mOut += "<" + std::string(name) + ">" + text + "</" + name + ">\n";
        }
    }
    // An unset value writes no element, while an empty string writes an empty one. This is how a
    // missing EnvironmentId stays distinct from an empty one across a save and a load.
    void Text(int depth, const char* name, const std::optional<std::string>& text) {
        if (text) Value(depth, name, Escape(*text));
    }
    void Open(int depth, const char* name) {
        Pad(depth);
        mOut += "<" + std::string(name) + ">\n";
    }
    void Close(int depth, const char* name) {
        Pad(depth);
        mOut += "</" + std::string(name) + ">\n";
    }
    void Empty(int depth, const char* name) {
        Pad(depth);
        mOut += "<" + std::string(name) + " />\n";
    }
    // T is deduced from the coordinates and from the formatter alike, so the two must agree:
    // integers with FloatText don't compile.
    template <typename T>
    void Triple(int depth, const char* name, T x, T y, T z, std::string (*text)(T)) {
        Open(depth, name);
        Value(depth + 1, "x", text(x));
        Value(depth + 1, "y", text(y));
        Value(depth + 1, "z", text(z));
        Close(depth, name);
    }
    std::string& Out() { return mOut; }

private:
    void Pad(int depth) { mOut.append(static_cast<std::size_t>(depth) * 2, ' '); }
    std::string mOut;
};

std::string IntText(int v) { return std::to_string(v); }
std::string BoolText(bool v) { return v ? "true" : "false"; }

}  // namespace

// Writes the data exactly as given, obsolete fields included, without upgrading it; SaveToFile
// does that beforehand. The header is assigned rather than appended, so it has to come before the
// other output.
std::string TrackData::Write(const SD& data) {
    Writer w;
    w.Out() = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<SerializedData xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n";
    w.Value(1, "Version", IntText(data.Version));
    w.Text(1, "EnvironmentId", data.EnvironmentId);
    w.Text(1, "SegmentLibId", data.SegmentLibId);
    const int series = static_cast<int>(data.Series);
    // The range check keeps a value outside the enum from indexing past kSeries; such a value is
    // written as its number.
    w.Value(1, "Series", series >= 0 && series < 4 ? kSeries[series] : std::to_string(series));
    w.Triple(1, "StartPosition", data.StartPosition.x, data.StartPosition.y, data.StartPosition.z, &IntText);
    w.Value(1, "StartYHalfStep", BoolText(data.StartYHalfStep));
    w.Value(1, "StartRotation", IntText(data.StartRotation));
    // Read gives an empty list whether the element is empty or absent.
    if (data.Segments.empty()) {
        w.Empty(1, "Segments");
    } else {
        w.Open(1, "Segments");
        for (const SD::SegmentData& s : data.Segments) {
            w.Open(2, "SegmentData");
            w.Text(3, "SegmentId", s.SegmentId);
            w.Value(3, "SegmentVersion", IntText(s.SegmentVersion));
            // Unset and empty come back alike here, because the field's default is an empty
            // string. The upgrade also treats both as no id.
            w.Text(3, "OBSOLETEDressingId", s.OBSOLETEDressingId);
            w.Value(3, "OBSOLETEDefaultDressing", BoolText(s.OBSOLETEDefaultDressing));
            if (s.OBSOLETEDressingIds.empty()) {
                w.Empty(3, "OBSOLETEDressingIds");
            } else {
                w.Open(3, "OBSOLETEDressingIds");
                // An empty id still gets its own element, so the number of entries survives a save
                // and a load.
                for (const std::string& id : s.OBSOLETEDressingIds) w.Value(4, "string", Escape(id));
                w.Close(3, "OBSOLETEDressingIds");
            }
            if (s.Dressings.empty()) {
                w.Empty(3, "Dressings");
            } else {
                w.Open(3, "Dressings");
                for (const SD::SegmentDressingData& d : s.Dressings) {
                    w.Open(4, "SegmentDressingData");
                    w.Text(5, "DressingId", d.DressingId);
                    w.Value(5, "Enabled", BoolText(d.Enabled));
                    w.Close(4, "SegmentDressingData");
                }
                w.Close(3, "Dressings");
            }
            w.Close(2, "SegmentData");
        }
        w.Close(1, "Segments");
    }
    if (data.Dressing.empty()) {
        w.Empty(1, "Dressing");
    } else {
        w.Open(1, "Dressing");
        for (const SD::DressingData& d : data.Dressing) {
            w.Open(2, "DressingData");
            w.Text(3, "DressingId", d.DressingId);
            w.Triple(3, "Position", d.Position.x, d.Position.y, d.Position.z, &FloatText);
            w.Triple(3, "Rotation", d.Rotation.x, d.Rotation.y, d.Rotation.z, &FloatText);
            w.Close(2, "DressingData");
        }
        w.Close(1, "Dressing");
    }
    w.Out() += "</SerializedData>\n";
    return w.Out();
}

// ---- Reading --------------------------------------------------------------------

namespace {

// Being noreturn lets ReadBool end in a call to this without a return value. The offset counts
// from the start of the parsed text and helps to find the spot in a file.
[[noreturn]] void Bad(const pugi::xml_node& node, const std::string& what) {
    throw std::runtime_error("track data: " + what + " in <" + node.name() + "> at offset " +
                             std::to_string(node.offset_debug()));
}

// The whole text has to be a number that fits an int. "12" passes; "12a" stops early at the
// letter, an empty text has no digits, and too large a value reports an error, so these are
// refused. Leading blanks and a plus sign are refused too, as std::from_chars skips neither.
int ReadInt(const pugi::xml_node& node) {
    const std::string text = node.text().get();
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        Bad(node, "\"" + text + "\" is not a whole number");
    }
    return value;
}

bool ReadBool(const pugi::xml_node& node) {
    const std::string text = node.text().get();
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    Bad(node, "\"" + text + "\" is not a boolean");
}

// The XML Schema spellings are tested first because std::from_chars doesn't know "INF". Otherwise
// the rules are those of ReadInt: the whole text must be used, and a value out of float range is
// an error.
float ReadFloat(const pugi::xml_node& node) {
    const std::string text = node.text().get();
    if (text == "INF") return INFINITY;
    if (text == "-INF") return -INFINITY;
    if (text == "NaN") return NAN;
    float value = 0.0f;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        Bad(node, "\"" + text + "\" is not a number");
    }
    return value;
}

std::string ReadText(const pugi::xml_node& node) { return node.text().get(); }

// Visits direct child elements and skips comments and loose text. The name is passed as a
// std::string so that the callbacks' == compares characters and not pointers. Callbacks ignore
// names they don't know, so extra elements don't stop a load.
template <typename Each>
void Children(const pugi::xml_node& node, Each each) {
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() == pugi::node_element) each(std::string(child.name()), child);
    }
}

// An axis that isn't listed stays 0.
engine::Vector3 ReadVector(const pugi::xml_node& node) {
    engine::Vector3 v = engine::Vector3::Zero();
    Children(node, [&](const std::string& name, const pugi::xml_node& c) {
        if (name == "x") v.x = ReadFloat(c);
        else if (name == "y") v.y = ReadFloat(c);
        else if (name == "z") v.z = ReadFloat(c);
    });
    return v;
}

}  // namespace

// Fills a local structure, so an exception leaves the caller's data alone. Elements may come in
// any order, and absent ones keep the defaults of SerializedData. A repeated single value takes
// the last one, while repeated lists add up. A segment without SegmentVersion keeps 0, which is
// what marks it for conversion in UpgradeToLatestFormat.
SD TrackData::Read(std::string_view text) {
    const pugi::xml_document document = engine::ParseXml(text);
    const pugi::xml_node root = document.document_element();
    // A null node has an empty name in pugixml, so a document without a root element is refused
    // here as well.
    if (std::string(root.name()) != "SerializedData") {
        throw std::runtime_error("track data: the root element is <" + std::string(root.name()) +
                                 ">, not <SerializedData>, at offset " + std::to_string(root.offset_debug()));
    }
    SD data;
    Children(root, [&](const std::string& name, const pugi::xml_node& node) {
        if (name == "Version") {
            data.Version = ReadInt(node);
        } else if (name == "EnvironmentId") {
            data.EnvironmentId = ReadText(node);
        } else if (name == "SegmentLibId") {
            data.SegmentLibId = ReadText(node);
        } else if (name == "Series") {
            const std::string text = ReadText(node);
            bool found = false;
            for (int i = 0; i < 4; ++i) {
                // The match is exact. An absent element leaves Easy, but an unknown word is an
                // error rather than a silent default.
                if (text == kSeries[i]) data.Series = static_cast<SeriesTypes>(i), found = true;
            }
            if (!found) Bad(node, "\"" + text + "\" is not a series");
        } else if (name == "StartPosition") {
            // Not read through ReadVector, since these are whole cells and missing axes keep the
            // default start of 0, 1, 0. An element with just x = 3 gives 3, 1, 0.
            Children(node, [&](const std::string& n, const pugi::xml_node& c) {
                if (n == "x") data.StartPosition.x = ReadInt(c);
                else if (n == "y") data.StartPosition.y = ReadInt(c);
                else if (n == "z") data.StartPosition.z = ReadInt(c);
            });
        } else if (name == "StartYHalfStep") {
            data.StartYHalfStep = ReadBool(node);
        } else if (name == "StartRotation") {
            data.StartRotation = ReadInt(node);
        } else if (name == "Segments") {
            Children(node, [&](const std::string& n, const pugi::xml_node& c) {
                if (n != "SegmentData") return;
                SD::SegmentData s;
                Children(c, [&](const std::string& f, const pugi::xml_node& v) {
                    if (f == "SegmentId") s.SegmentId = ReadText(v);
                    else if (f == "SegmentVersion") s.SegmentVersion = ReadInt(v);
                    else if (f == "OBSOLETEDressingId") s.OBSOLETEDressingId = ReadText(v);
                    else if (f == "OBSOLETEDefaultDressing") s.OBSOLETEDefaultDressing = ReadBool(v);
                    else if (f == "OBSOLETEDressingIds") {
                        Children(v, [&](const std::string& e, const pugi::xml_node& id) {
                            if (e == "string") s.OBSOLETEDressingIds.push_back(ReadText(id));
                        });
                    } else if (f == "Dressings") {
                        Children(v, [&](const std::string& e, const pugi::xml_node& d) {
                            if (e != "SegmentDressingData") return;
                            SD::SegmentDressingData entry;
                            Children(d, [&](const std::string& g, const pugi::xml_node& x) {
                                if (g == "DressingId") entry.DressingId = ReadText(x);
                                else if (g == "Enabled") entry.Enabled = ReadBool(x);
                            });
                            s.Dressings.push_back(std::move(entry));
                        });
                    }
                });
                data.Segments.push_back(std::move(s));
            });
        } else if (name == "Dressing") {
            Children(node, [&](const std::string& n, const pugi::xml_node& c) {
                if (n != "DressingData") return;
                SD::DressingData d;
                Children(c, [&](const std::string& f, const pugi::xml_node& v) {
                    if (f == "DressingId") d.DressingId = ReadText(v);
                    else if (f == "Position") d.Position = ReadVector(v);
                    else if (f == "Rotation") d.Rotation = ReadVector(v);
                });
                data.Dressing.push_back(std::move(d));
            });
        }
    });
    return data;
}

// Saving also changes Data in memory, because the upgrade works on it in place before the text is
// made.
void TrackData::SaveToFile(const std::string& filename, FileFormat format) {
    Logger::Log("SaveToFile: " + filename);
    UpgradeToLatestFormat();
    if (format != FileFormat::BasicXML) return;
    const std::string text = Write(Data);
    engine::WriteFileAtomic(filename, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The file is read and parsed in full before the assignment, so a failure keeps the track that was
// loaded before.
void TrackData::LoadFromFile(const std::string& filename, FileFormat format) {
    Logger::Log("LoadFromFile: " + filename);
    if (format != FileFormat::BasicXML) return;
    Data = Read(engine::ReadFileText(filename));
}

// ---- Upgrade and editing ----------------------------------------------------------

void TrackData::UpgradeToLatestFormat() {
    // Runs before each save and most edits, so it has to cope with segments that are already
    // converted. Renames are applied on every run; the dressing conversion happens for version 0
    // alone.
    const TrackEditorDB* db = TrackEditorDB::Get();
    for (SD::SegmentData& s : Data.Segments) {
        // Moves the single id of the oldest layout into the list, unless it is there already.
        // Clearing it afterwards keeps a later run from adding it again.
        if (s.OBSOLETEDressingId && !s.OBSOLETEDressingId->empty()) {
            if (std::find(s.OBSOLETEDressingIds.begin(), s.OBSOLETEDressingIds.end(), *s.OBSOLETEDressingId) ==
                s.OBSOLETEDressingIds.end()) {
                s.OBSOLETEDressingIds.push_back(*s.OBSOLETEDressingId);
            }
            s.OBSOLETEDressingId = std::string();
        }
        std::string id = s.SegmentId.value_or("");
        if (db != nullptr) {
            // Pairs apply in list order and build on each other: with a to b followed by b to c, a
            // segment named a ends as c within one run. Pairs with an empty side are skipped.
            for (const TrackEditorDB::RenamePair& pair : db->SegmentRenames) {
                if (!pair.From.empty() && !pair.To.empty() && pair.From == id) id = pair.To;
            }
        }
        // Both old spellings and the new one have five characters, so the replacement keeps the
        // length and the search can resume five further on. "road_cnr_left" becomes
        // "road_cor_left". This follows the renames, so their results are corrected too.
        for (const char* old : {"_cnr_", "_crn_"}) {
            for (std::size_t at = id.find(old); at != std::string::npos; at = id.find(old, at + 5)) id.replace(at, 5, "_cor_");
        }
        // An unset id stays unset instead of turning into an empty string, which would add an
        // element to the saved file.
        if (s.SegmentId || !id.empty()) s.SegmentId = id;
        if (s.SegmentVersion != 0) continue;
        s.SegmentVersion = 1;
        s.Dressings.clear();
        for (const std::string& old : s.OBSOLETEDressingIds) s.Dressings.push_back({old, true});
        // Old files listed what was switched on; the current layout also records what is off. If a
        // segment has old ids a and b and its template offers a, b and c, the result is a and b
        // enabled and c disabled. With default dressing on and no ids there is nothing to record,
        // and the lookup is skipped.
        if (!s.OBSOLETEDefaultDressing || !s.OBSOLETEDressingIds.empty()) {
            const TrackSegmentLibrary* library = nullptr;
            if (db != nullptr) {
                for (const auto& candidate : db->SegmentLibraries) {
                    const TrackSegmentLibrary* lib = candidate.Get();
                    // Libraries are told apart by the name of their game object, and the first
                    // match wins. The segment is then looked up by its renamed id, so the rename
                    // step has to come earlier.
                    if (lib != nullptr && Data.SegmentLibId && lib->gameObject()->name() == *Data.SegmentLibId) {
                        library = lib;
                        break;
                    }
                }
            }
            const TrackSegment* segment = library != nullptr ? library->FindSegment(id) : nullptr;
            // Covers a missing database, library or segment alike. The entries made from the old
            // ids stay, and since the version is already 1 the lookup isn't repeated on the next
            // run.
            if (segment == nullptr) {
                Logger::LogWarning("WARNING: failed to find a track segment to upgrade track data: " + id);
            } else {
                for (const std::string& name : segment->FindAmbientDressingsButNotNewer()) {
                    bool listed = false;
                    for (const auto& d : s.Dressings) listed = listed || d.DressingId == name;
                    if (!listed) s.Dressings.push_back({name, false});
                }
            }
        }
        s.OBSOLETEDressingIds.clear();
    }
}

namespace {
// Stores the template's name and not a reference to it; the other fields keep their defaults.
SD::SegmentData Fresh(const TrackSegment& segment) {
    SD::SegmentData s;
    s.SegmentId = segment.gameObject()->name();
    return s;
}
}  // namespace

// A position equal to the size appends, so with three segments 0 to 3 are accepted. Outside that
// range it throws, unlike RemoveSegment and ReplaceSegment, which ignore a bad index. The upgrade
// has already run by then and doesn't change the number of segments.
void TrackData::InsertSegment(const TrackSegment& segment, int position) {
    UpgradeToLatestFormat();
    if (position < 0 || position > static_cast<int>(Data.Segments.size())) {
        throw std::out_of_range("InsertSegment: position " + std::to_string(position) + " outside 0.." +
                                std::to_string(Data.Segments.size()));
    }
    Data.Segments.insert(Data.Segments.begin() + position, Fresh(segment));
}

void TrackData::AppendSegment(const TrackSegment& segment) {
    UpgradeToLatestFormat();
    Data.Segments.push_back(Fresh(segment));
}

void TrackData::RemoveSegment(int index) {
    UpgradeToLatestFormat();
    if (index >= 0 && index < static_cast<int>(Data.Segments.size())) Data.Segments.erase(Data.Segments.begin() + index);
}

void TrackData::RemoveLastSegment() {
    UpgradeToLatestFormat();
    if (!Data.Segments.empty()) Data.Segments.pop_back();
}

// Replaces the whole entry, so the dressing choices of the old segment are dropped with it.
void TrackData::ReplaceSegment(int index, const TrackSegment& segment) {
    UpgradeToLatestFormat();
    if (index >= 0 && index < static_cast<int>(Data.Segments.size())) Data.Segments[static_cast<std::size_t>(index)] = Fresh(segment);
}

// The optional carries three requests: true and false set the entry, adding it if needed, and no
// value removes it. A bad index is ignored.
void TrackData::SetSegmentDressing(int index, const std::string& dressingId, std::optional<bool> enabled) {
    if (index < 0 || index >= static_cast<int>(Data.Segments.size())) return;
    auto& dressings = Data.Segments[static_cast<std::size_t>(index)].Dressings;
    auto found = std::find_if(dressings.begin(), dressings.end(), [&](const auto& d) { return d.DressingId == dressingId; });
    if (enabled) {
        if (found != dressings.end()) found->Enabled = *enabled;
        else dressings.push_back({dressingId, *enabled});
    } else if (found != dressings.end()) {
        dressings.erase(found);
    }
}

// No value means that there is no entry or no such segment, which callers can tell apart from an
// entry that is switched off.
std::optional<bool> TrackData::GetSegmentDressing(int index, const std::string& dressingId) const {
    if (index < 0 || index >= static_cast<int>(Data.Segments.size())) return std::nullopt;
    for (const auto& d : Data.Segments[static_cast<std::size_t>(index)].Dressings) {
        if (d.DressingId == dressingId) return d.Enabled;
    }
    return std::nullopt;
}

// Takes a snapshot of the piece's name and its placement relative to its parent; moving the piece
// afterwards doesn't change the data.
void TrackData::AddDressing(const engine::GameObject& piece) {
    UpgradeToLatestFormat();
    SD::DressingData d;
    d.DressingId = piece.name();
    d.Position = piece.transform()->localPosition();
    d.Rotation = piece.transform()->localEulerAngles();
    Data.Dressing.push_back(std::move(d));
}

void TrackData::RemoveDressing(int index) {
    UpgradeToLatestFormat();
    if (index >= 0 && index < static_cast<int>(Data.Dressing.size())) Data.Dressing.erase(Data.Dressing.begin() + index);
}

}  // namespace kiln
