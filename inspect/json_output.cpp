/*
 * Builds the JSON document of one movie as indented text. FormatJson opens the outer object and
 * adds the sections in a fixed order, passing one Json writer by reference to the helpers, which
 * append to it. The writer keeps the commas, line breaks and indentation right, but it does not
 * check nesting: callers must pair each Open with a Close and follow each Key with one value.
 * Fields of the object record are routed to their sections by a name table, and the atom tree is
 * written by recursion. Strings go through JsonString, which does the escaping.
 */
#include "inspect/json_output.h"

#include <cmath>
#include <sstream>

#include "inspect/summary.h"
#include "movie/byte_reader.h"
#include "text/utf8.h"

namespace ovix {

namespace {

// A number as JSON has them; what is not finite becomes null.
std::string Number(double v) {
  if (!std::isfinite(v)) return "null";
  std::ostringstream s;
  // Nine significant digits are enough to tell any two 32-bit floats apart, so the float fields
  // survive a round trip. A float 0.1 prints as 0.100000001.
  s.precision(9);
  s << v;
  return s.str();
}

// A number field of the listing as JSON has it: its digits, or null for what
// is not finite ("nan", "-inf").
std::string NumberText(const std::string& text) {
  // Dropping a leading minus lets one comparison cover both signs: "-inf" becomes "inf" and gives
  // null, while "-12" is returned with its sign.
  const std::string magnitude = text.rfind('-', 0) == 0 ? text.substr(1) : text;
  return magnitude == "nan" || magnitude == "inf" ? "null" : text;
}

std::string HexBytes(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char ch : bytes) {
    // Plain char may be signed, and a negative value would index outside kHex. As unsigned, byte
    // 0xE9 gives "e9".
    const auto c = static_cast<unsigned char>(ch);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// A streaming writer that remembers only its depth and two flags. For Open('{'), Key("a"), Int(1),
// Key("b"), Int(2), Close('}') it puts each member on its own line, indented by two spaces, with
// one comma after the 1.
class Json {
 public:
  Json& Open(char bracket) {
    Comma();
    m_s << bracket;
    m_first = true;
    ++m_depth;
    return *this;
  }
  Json& Close(char bracket) {
    --m_depth;
    Newline();
    m_s << bracket;
    // The closed container is itself an element of its parent, so the next sibling needs a comma.
    // This also undoes the flag that Open set, which is still true if the container was empty.
    m_first = false;
    return *this;
  }
  Json& Key(const std::string& key) {
    Comma();
    m_s << JsonString(key) << ": ";
    // Tells the next Comma call that a value follows, so it stays on the key's line without a
    // comma.
    m_keyed = true;
    return *this;
  }
  // `value` goes out unescaped, so it must already be valid JSON.
  Json& Raw(const std::string& value) {
    Comma();
    m_s << value;
    return *this;
  }
  Json& Str(const std::string& value) { return Raw(JsonString(value)); }
  // A member holding a name or a string from the file. JSON holds only UTF-8,
  // so one that is not also has its exact bytes in hex, under the key with
  // "_hex" appended.
  Json& Text(const std::string& key, const std::string& value) {
    Key(key).Str(value);
    if (!IsUtf8(value)) Key(key + "_hex").Str(HexBytes(value));
    return *this;
  }
  // For integers only, which keep all their digits, 64-bit ones included. Floating-point values go
  // through Real, which handles those that are not finite.
  template <typename T>
  Json& Int(T value) {
    return Raw(std::to_string(value));
  }
  Json& Real(double value) { return Raw(Number(value)); }
  std::string Take() { return m_s.str(); }

 private:
  void Comma() {
    if (m_keyed) {
      m_keyed = false;
      return;
    }
    if (!m_first) m_s << ",";
    m_first = false;
    Newline();
  }
  void Newline() {
    // Only the very first bracket, at depth 0 in an empty stream, gets no line break before it.
    if (m_depth > 0 || m_s.tellp() > 0)
      m_s << "\n" << std::string(static_cast<std::size_t>(2 * m_depth), ' ');
  }

  std::ostringstream m_s;
  bool m_first = true;
  bool m_keyed = false;
  int m_depth = 0;
};

// An empty list still writes its key with an empty array, so readers find "problems" and "notes"
// in every document.
void FindingList(Json& j, const char* key, const std::vector<Finding>& list) {
  j.Key(key).Open('[');
  for (const Finding& f : list) {
    j.Open('{');
    j.Text("path", f.path);
    j.Key("offset").Int(f.offset);
    j.Text("message", f.message);
    j.Close('}');
  }
  j.Close(']');
}

void Names(Json& j, const char* key, const std::vector<std::string>& names) {
  j.Key(key).Open('[');
  for (const std::string& n : names) j.Str(n);
  j.Close(']');
}

// The JSON name of each field of the object ('obji', or what 'NAVG' gives),
// by its name in the field table: the object of the document it goes in and
// its key there. The keys are the document's contract; the fields left out
// (the versions) are written by hand.
struct JsonName {
  const char* field;
  const char* group;
  const char* key;
};
constexpr JsonName kObjectJsonNames[] = {
    {"movieType", "settings", "movie_type"},
    {"viewStateCount", "matrix", "view_states"},
    {"defaultViewState", "matrix", "default_view_state"},
    {"mouseDownViewState", "matrix", "mouse_down_view_state"},
    {"viewDuration", "matrix", "view_duration"},
    {"columns", "matrix", "columns"},
    {"rows", "matrix", "rows"},
    {"mouseMotionScale", "settings", "mouse_motion_scale"},
    {"minPan", "angles", "min_pan"},
    {"maxPan", "angles", "max_pan"},
    {"defaultPan", "angles", "default_pan"},
    {"minTilt", "angles", "min_tilt"},
    {"maxTilt", "angles", "max_tilt"},
    {"defaultTilt", "angles", "default_tilt"},
    {"minFieldOfView", "angles", "min_field_of_view"},
    {"fieldOfView", "angles", "field_of_view"},
    {"defaultFieldOfView", "angles", "default_field_of_view"},
    {"defaultViewCenterH", "angles", "default_view_center_h"},
    {"defaultViewCenterV", "angles", "default_view_center_v"},
    {"viewRate", "settings", "view_rate"},
    {"frameRate", "settings", "frame_rate"},
    {"animationSettings", "settings", "animation_settings"},
    {"controlSettings", "settings", "control_settings"},
};

// A walk of the object's field table that writes the fields of one object
// of the document under their JSON keys, in the table's order.
class ObjectGroup {
 public:
  ObjectGroup(Json& j, const char* group) : m_j(j), m_group(group) {}
  void U16(const char* name, std::uint16_t v) {
    Write(name, [&] { m_j.Int(v); });
  }
  void U32(const char* name, std::uint32_t v) {
    Write(name, [&] { m_j.Int(v); });
  }
  // JSON has no hexadecimal numbers, so 0x10 is written as 16.
  void Hex32(const char* name, std::uint32_t v) {
    Write(name, [&] { m_j.Int(v); });
  }
  void F32(const char* name, float v) {
    Write(name, [&] { m_j.Real(v); });
  }

 private:
  template <typename Value>
  void Write(const char* name, Value value) {
    // A field with no row for this group writes nothing, not even a key, because `value` runs only
    // on a match. The std::string wrappers make == compare the text and not the pointers.
    for (const JsonName& n : kObjectJsonNames)
      if (std::string(n.field) == name && std::string(n.group) == m_group) {
        m_j.Key(n.key);
        value();
      }
  }
  Json& m_j;
  const char* m_group;
};

// The fields of `object` that belong in `group`, as its field table holds them.
void ObjectFields(Json& j, const char* group, const ObjectInfo& object) {
  ObjectGroup walk(j, group);
  ObjiFields::Table(walk, object);
}

// Writes one atom and, by recursion, everything below it. Keys for the label, error, fields,
// truncation and children appear only when there is something to say, so a reader must treat them
// as optional.
void Node(Json& j, const ListingNode& n) {
  j.Open('{');
  j.Key("type").Str(n.type);
  if (!n.path.empty()) j.Text("label", n.path);
  j.Key("offset").Int(n.offset);
  j.Key("size").Int(n.size);
  j.Key("header_size").Int(n.headerSize);
  if (n.kind == ListingNode::Kind::QtAtom) {
    j.Key("atom_id").Int(n.atomId);
    j.Key("child_count").Int(n.childCount);
  }
  if (!n.error.empty()) j.Text("error", n.error);
  if (!n.fields.fields.empty()) {
    j.Key("fields").Open('{');
    for (const AtomField& f : n.fields.fields) {
      if (f.number)
        j.Key(f.name).Raw(NumberText(f.value));
      else
        j.Text(f.name, f.value);
    }
    j.Close('}');
  }
  for (const AtomTable& t : n.fields.tables) {
    j.Key(t.name).Open('{');
    Names(j, "columns", t.columns);
    j.Key("total").Int(t.total);
    j.Key("rows").Open('[');
    for (const auto& row : t.rows) {
      // The row is joined into one string first, so it takes a single line, such as [1, 2, 3], and
      // not one line per number.
      std::string r = "[";
      for (std::size_t c = 0; c < row.size(); ++c) r += (c ? ", " : "") + std::to_string(row[c]);
      j.Raw(r + "]");
    }
    j.Close(']');
    j.Close('}');
  }
  if (n.fields.truncated) j.Key("truncated").Raw("true");
  if (!n.children.empty()) {
    j.Key("children").Open('[');
    for (const ListingNode& c : n.children) Node(j, c);
    j.Close(']');
  }
  j.Close('}');
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  static const char kHex[] = "0123456789abcdef";
  for (const char ch : ValidUtf8(text)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string FormatJson(const std::string& path, const ObjectDescription& movie,
                       const std::vector<ListingNode>* atoms) {
  Json j;
  j.Open('{');
  j.Text("file", path);
  j.Key("size").Int(movie.fileSize);
  j.Key("kind").Str(MovieKindName(movie.kind));
  if (movie.controllerType == FourCC("\0\0\0\0"))
    j.Key("controller_type").Raw("null");
  else
    j.Key("controller_type").Str(CodeName(movie.controllerType));
  j.Key("movie_time_scale").Int(movie.movieTimeScale);
  j.Key("movie_duration").Int(movie.movieDuration);
  // Without an object record, the matrix, angles and settings keys are all left out.
  if (!movie.objectInfoPath.empty()) {
    const ObjectInfo& o = movie.object;
    j.Key("matrix").Open('{');
    ObjectFields(j, "matrix", o);
    j.Key("frames_per_view").Int(movie.views.framesPerView());
    j.Key("views_by").Str(ViewsByName(movie.views.by()));
    j.Close('}');
    j.Key("angles").Open('{');
    ObjectFields(j, "angles", o);
    j.Close('}');
    j.Key("settings").Open('{');
    // A string, because as a number version 2.10 would read the same as 2.1.
    j.Key("version").Str(std::to_string(o.majorVersion) + "." + std::to_string(o.minorVersion));
    ObjectFields(j, "settings", o);
    j.Key("movie_type_name").Str(MovieTypeName(o.movieType));
    Names(j, "control", ControlSettingNames(o.controlSettings));
    Names(j, "animation", AnimationSettingNames(o.animationSettings));
    j.Close('}');
  }
  if (movie.hasImageTrack) {
    const ImageTrackInfo& i = movie.image;
    const std::uint64_t bytes = i.samples.TotalBytes();
    j.Key("image_track").Open('{');
    j.Key("track_id").Int(i.trackId);
    j.Key("codec").Str(CodeName(i.codec));
    j.Key("width").Int(i.width);
    j.Key("height").Int(i.height);
    j.Key("depth").Int(i.depth);
    j.Key("frames").Int(i.samples.size());
    j.Key("bytes").Int(bytes);
    j.Key("duration").Int(i.duration);
    j.Key("time_scale").Int(i.timeScale);
    j.Close('}');
  }
  FindingList(j, "problems", movie.problems);
  FindingList(j, "notes", movie.notes);
  if (atoms) {
    j.Key("atoms").Open('[');
    for (const ListingNode& n : *atoms) Node(j, n);
    j.Close(']');
  }
  j.Close('}');
  // The final newline makes the next movie's document start on its own line.
  return j.Take() + "\n";
}

}  // namespace ovix
