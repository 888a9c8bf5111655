#include "dom/names/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "dom/names/svg_case_table.h"

namespace sorvane::dom {
namespace {

using namespace std::string_view_literals;

// Written out here rather than read from the generator: these ids are stored
// in archives, so any edit to the generator's lists must also show up here.
constexpr std::string_view kExpectedTags[133] = {
    "sys_root", "sys_deleted", "text", "comment", "DOCTYPE",
    "a", "abbr", "acronym", "address", "applet", "area", "article", "aside", "audio", "b",
    "base", "basefont", "bdi", "bdo", "big", "blockquote", "body", "br", "button", "canvas",
    "caption", "center", "cite", "code", "col", "colgroup", "data", "datalist", "dd", "del",
    "details", "dfn", "dialog", "dir", "div", "dl", "dt", "em", "embed", "fieldset",
    "figcaption", "figure", "font", "footer", "form", "frame", "frameset", "h1", "h2", "h3",
    "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "i", "iframe",
    "img", "input", "ins", "kbd", "label", "legend", "li", "link", "main", "map",
    "math", "mark", "menu", "meta", "meter", "nav", "noframes", "noscript", "object", "ol",
    "optgroup", "option", "output", "p", "param", "picture", "pre", "progress", "q", "rp",
    "rb", "rt", "ruby", "s", "samp", "script", "search", "section", "select", "small",
    "source", "span", "strike", "strong", "style", "sub", "summary", "sup", "svg", "table",
    "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "time", "title", "tr",
    "track", "tt", "u", "ul", "var", "video", "wbr", "extended",
};

constexpr std::string_view kExpectedAttrs[188] = {
    "sys-deleted", "accesskey", "action", "align", "alt", "aria-expanded", "aria-hidden",
    "aria-label", "aria-labelledby", "aria-haspopup",
    "aria-controls", "aria-pressed", "async", "autocapitalize", "autocomplete", "autofocus",
    "autoplay", "bgcolor", "border", "cellspacing",
    "cellpadding", "charset", "checked", "clear", "cite", "class", "color", "cols", "colspan",
    "content",
    "contenteditable", "controls", "coords", "datetime", "decoding", "default", "defer", "dir",
    "dirname", "disabled",
    "download", "draggable", "enctype", "for", "form", "formaction", "frame", "headers",
    "height", "hidden",
    "high", "href", "hreflang", "html", "http-equiv", "id", "ismap", "kind", "label", "lang",
    "list", "loading", "loop", "low", "max", "maxlength", "media", "method", "min", "multiple",
    "muted", "name", "novalidate", "onabort", "onafterprint", "onbeforeprint", "onbeforeunload",
    "onblur", "oncanplay", "onchange",
    "onclick", "oncontextmenu", "oncopy", "oncuechange", "oncut", "ondblclick", "ondrag",
    "ondragend", "ondragenter", "ondragleave",
    "ondragover", "ondragstart", "ondrop", "ondurationchange", "onemptied", "onended", "onerror",
    "onfocus", "onhashchange", "oninput",
    "oninvalid", "onkeydown", "onkeypress", "onkeyup", "onload", "onloadeddata",
    "onloadedmetadata", "onloadstart", "onmessage", "onmousedown",
    "onmouseenter", "onmouseleave", "onmousemove", "onmouseout", "onmouseover", "onmouseup",
    "onmousewheel", "onoffline", "ononline", "onpagehide",
    "onpageshow", "onpaste", "onpause", "onplay", "onplaying", "onpopstate", "onprogress",
    "onratechange", "onreset", "onresize",
    "onscroll", "onsearch", "onseeked", "onseeking", "onselect", "onstalled", "onstorage",
    "onsubmit", "onsuspend", "ontimeupdate",
    "ontoggle", "onunload", "onvolumechange", "onwaiting", "onwheel", "open", "optimum",
    "pattern", "placeholder", "poster",
    "preload", "property", "readonly", "rel", "required", "reversed", "role", "rows", "rowspan",
    "sandbox",
    "scope", "scoped", "selected", "shape", "size", "sizes", "span", "spellcheck", "src",
    "srcdoc",
    "srclang", "srcset", "start", "step", "style", "tabindex", "target", "title", "translate",
    "type",
    "typeof", "usemap", "value", "valign", "width", "wrap", "resource", "rules",
};

constexpr std::string_view kExpectedSvgTags[] = {
    "altGlyph", "altGlyphDef", "altGlyphItem", "animateColor", "animateMotion",
    "animateTransform", "clipPath", "feBlend", "feColorMatrix", "feComponentTransfer",
    "feComposite", "feConvolveMatrix", "feDiffuseLighting", "feDisplacementMap",
    "feDistantLight", "feDropShadow", "feFlood", "feFuncA", "feFuncB", "feFuncG", "feFuncR",
    "feGaussianBlur", "feImage", "feMerge", "feMergeNode", "feMorphology", "feOffset",
    "fePointLight", "feSpecularLighting", "feSpotLight", "feTile", "feTurbulence",
    "foreignObject", "glyphRef", "linearGradient", "radialGradient", "textPath",
};

constexpr std::string_view kExpectedSvgAttrs[] = {
    "attributeName", "attributeType", "baseFrequency", "baseProfile", "calcMode",
    "clipPathUnits", "definitionURL", "diffuseConstant", "edgeMode", "filterUnits", "glyphRef",
    "gradientTransform", "gradientUnits", "kernelMatrix", "kernelUnitLength", "keyPoints",
    "keySplines", "keyTimes", "lengthAdjust", "limitingConeAngle", "markerHeight",
    "markerUnits", "markerWidth", "maskContentUnits", "maskUnits", "numOctaves", "pathLength",
    "patternContentUnits", "patternTransform", "patternUnits", "pointsAtX", "pointsAtY",
    "pointsAtZ", "preserveAlpha", "preserveAspectRatio", "primitiveUnits", "refX", "refY",
    "repeatCount", "repeatDur", "requiredExtensions", "requiredFeatures", "specularConstant",
    "specularExponent", "spreadMethod", "startOffset", "stdDeviation", "stitchTiles",
    "surfaceScale", "systemLanguage", "tableValues", "targetX", "targetY", "textLength",
    "viewBox", "viewTarget", "xChannelSelector", "yChannelSelector", "zoomAndPan",
};

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

struct LookupCase {
  std::string_view name;
  int want;
};

TEST(HtmlNames, TagLookupCases) {
  const LookupCase cases[] = {
      {""sv, 255},
      {"text"sv, 2},
      {"TEXT"sv, 2},
      {"Text"sv, 2},
      {"doctype"sv, 4},
      {"DOCTYPE"sv, 4},
      {"DocType"sv, 4},
      {"dOcTyPe"sv, 4},
      {"svg"sv, 113},
      {"SVG"sv, 113},
      {"sVg"sv, 113},
      {"extended"sv, 132},
      {"EXTENDED"sv, 132},
      {"sys_root"sv, 0},
      {"SYS_ROOT"sv, 0},
      {"sys_deleted"sv, 1},
      {"comment"sv, 3},
      {"Comment"sv, 3},
      {"a"sv, 5},
      {"A"sv, 5},
      {"H1"sv, 52},
      {"wbr"sv, 131},
      {"div "sv, 255},
      {" div"sv, 255},
      {"divv"sv, 255},
      {"di"sv, 255},
      {"div\0"sv, 255},
      {"sys-root"sv, 255},   // '-' is not '_'
      {"sys\x7Froot"sv, 255},  // '_' | 0x20
      {"h\x11"sv, 255},        // '1' ^ 0x20
      {"d\xC4\xB0v"sv, 255},   // "dİv": UTF-8 bytes are never folded
      {"D\xC4\xB0V"sv, 255},
      {"\xC4\xB0"sv, 255},
      {"\xC1"sv, 255},         // Latin-1 'Á' is not folded to 'á' either
      {"x"sv, 255},
      {"unknown-element"sv, 255},
  };
  for (const LookupCase& c : cases) {
    EXPECT_EQ(html_tag_from_name(c.name), c.want) << "name: \"" << c.name << "\"";
  }
}

TEST(HtmlNames, AttrLookupCases) {
  const LookupCase cases[] = {
      {""sv, 255},
      {"id"sv, 55},
      {"ID"sv, 55},
      {"Id"sv, 55},
      {"iD"sv, 55},
      {"id "sv, 255},
      {"idd"sv, 255},
      {"i"sv, 255},
      {"class"sv, 25},
      {"CLASS"sv, 25},
      {"sys-deleted"sv, 0},
      {"SYS-DELETED"sv, 0},
      {"sys_deleted"sv, 255},
      {"aria-label"sv, 7},
      {"ARIA-LABEL"sv, 7},
      {"aria\rlabel"sv, 255},  // '-' ^ 0x20
      {"http-equiv"sv, 54},
      {"onDurationChange"sv, 93},
      {"ONLOADEDMETADATA"sv, 106},
      {"onloadedmetadatb"sv, 255},
      {"rules"sv, 187},
      {"resource"sv, 186},
      {"xlink:href"sv, 255},
      {"xmlns"sv, 255},
      {"data-x"sv, 255},
      {"href\xC2\xA0"sv, 255},
      {"\xC9\xB4"sv, 255},
  };
  for (const LookupCase& c : cases) {
    EXPECT_EQ(html_attr_from_name(c.name), c.want) << "name: \"" << c.name << "\"";
  }
}

TEST(HtmlNames, NamesInBothTables) {
  struct Both {
    std::string_view name;
    int tag;
    int attr;
  };
  const Both cases[] = {
      {"frame", 50, 46}, {"cite", 27, 24},  {"dir", 38, 37},    {"form", 49, 44},
      {"html", 62, 53},  {"label", 69, 58}, {"span", 106, 166}, {"style", 109, 174},
      {"title", 123, 177},
  };
  for (const Both& c : cases) {
    EXPECT_EQ(html_tag_from_name(c.name), c.tag) << c.name;
    EXPECT_EQ(html_attr_from_name(c.name), c.attr) << c.name;
    EXPECT_EQ(html_tag_name(static_cast<HtmlTag>(c.tag)), c.name);
    EXPECT_EQ(html_attr_name(static_cast<HtmlAttr>(c.attr)), c.name);
  }
}

TEST(HtmlNames, SpotIds) {
  struct Spot {
    int id;
    std::string_view name;
  };
  const Spot cases[] = {
      {22, "br"},     {61, "hr"},     {65, "img"},    {66, "input"},
      {75, "math"},   {100, "script"}, {109, "style"}, {113, "svg"},
      {94, "rp"},     {95, "rb"},     {96, "rt"},     {62, "html"},
  };
  for (const Spot& c : cases) {
    EXPECT_EQ(html_tag_name(static_cast<HtmlTag>(c.id)), c.name) << c.id;
    EXPECT_EQ(html_tag_from_name(c.name), c.id) << c.name;
  }
  EXPECT_EQ(html_tag_name(tag::kSysRoot), "sys_root");
  EXPECT_EQ(html_tag_name(tag::kSysDeleted), "sys_deleted");
  EXPECT_EQ(html_tag_name(tag::kText), "text");
  EXPECT_EQ(html_tag_name(tag::kComment), "comment");
  EXPECT_EQ(html_tag_name(tag::kDoctype), "DOCTYPE");
  EXPECT_EQ(html_tag_name(tag::kFirstKnown), "a");
  EXPECT_EQ(html_tag_name(tag::kLastKnown), "wbr");
  EXPECT_EQ(html_tag_name(tag::kExtended), "extended");
  EXPECT_EQ(html_attr_name(attr::kClass), "class");
  EXPECT_EQ(html_attr_name(attr::kHtml), "html");
  EXPECT_EQ(html_attr_name(attr::kId), "id");
  EXPECT_EQ(html_attr_name(attr::kLastKnown), "rules");
}

TEST(HtmlNames, EveryIdHasItsFixedName) {
  for (int id = 0; id < 133; ++id) {
    EXPECT_EQ(html_tag_name(static_cast<HtmlTag>(id)), kExpectedTags[id]) << "tag " << id;
  }
  for (int id = 0; id < 188; ++id) {
    EXPECT_EQ(html_attr_name(static_cast<HtmlAttr>(id)), kExpectedAttrs[id]) << "attr " << id;
  }
}

TEST(HtmlNames, IdsWithoutNameGiveEmptyText) {
  for (int id = 133; id <= 255; ++id) {
    EXPECT_TRUE(html_tag_name(static_cast<HtmlTag>(id)).empty()) << "tag " << id;
  }
  for (int id = 188; id <= 255; ++id) {
    EXPECT_TRUE(html_attr_name(static_cast<HtmlAttr>(id)).empty()) << "attr " << id;
  }
  // What the display of the unknown attribute writes.
  EXPECT_EQ(html_attr_name(attr::kUnknown), "");
}

TEST(HtmlNames, RoundTripEveryId) {
  for (int id = 0; id < 133; ++id) {
    const std::string_view name = html_tag_name(static_cast<HtmlTag>(id));
    ASSERT_FALSE(name.empty()) << id;
    EXPECT_EQ(html_tag_from_name(name), id) << name;
    EXPECT_EQ(html_tag_from_name(ascii_upper(name)), id) << name;
    EXPECT_EQ(html_tag_from_name(ascii_lower(name)), id) << name;
    const std::string back(html_tag_name(html_tag_from_name(name)));
    EXPECT_EQ(back, std::string(name));  // byte for byte
  }
  for (int id = 0; id < 188; ++id) {
    const std::string_view name = html_attr_name(static_cast<HtmlAttr>(id));
    ASSERT_FALSE(name.empty()) << id;
    EXPECT_EQ(html_attr_from_name(name), id) << name;
    EXPECT_EQ(html_attr_from_name(ascii_upper(name)), id) << name;
    const std::string back(html_attr_name(html_attr_from_name(name)));
    EXPECT_EQ(back, std::string(name));
  }
}

// Changing any single byte of a name must lose the match unless the change is a
// case flip of an ASCII letter. Catches folding by `| 0x20` and prefix matches.
TEST(HtmlNames, SingleByteChangesMissUnlessCaseFlip) {
  auto check = [](std::string_view name, int id, auto lookup) {
    for (std::size_t i = 0; i < name.size(); ++i) {
      const auto b = static_cast<unsigned char>(name[i]);
      const bool letter = (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
      for (const unsigned char changed : {static_cast<unsigned char>(b ^ 0x20),
                                           static_cast<unsigned char>(b | 0x80),
                                           static_cast<unsigned char>(b + 1)}) {
        std::string s(name);
        s[i] = static_cast<char>(changed);
        const bool case_flip = letter && changed == (b ^ 0x20);
        const int got = lookup(s);
        if (case_flip) {
          EXPECT_EQ(got, id) << s;
        } else if (got == id) {
          ADD_FAILURE() << "\"" << s << "\" still matches " << name;
        }
      }
    }
    EXPECT_NE(lookup(std::string(name) + "a"), id) << name;
    EXPECT_NE(lookup(name.substr(0, name.size() - 1)), id) << name;
  };
  for (int id = 0; id < 133; ++id) {
    check(html_tag_name(static_cast<HtmlTag>(id)), id,
          [](std::string_view s) { return int{html_tag_from_name(s)}; });
  }
  for (int id = 0; id < 188; ++id) {
    check(html_attr_name(static_cast<HtmlAttr>(id)), id,
          [](std::string_view s) { return int{html_attr_from_name(s)}; });
  }
}

// The lookups against a plain scan of the expected names, with A-Z folded,
// for every table name with each byte replaced by each of the 256 values, and
// for the neighbours a hash table could confuse with it: NUL padding (short
// keys are zero-padded words), names past the longest key, affixes.
int scan_lookup(std::string_view name, const std::string_view* names, int count) {
  const std::string lower = ascii_lower(name);
  for (int id = 0; id < count; ++id) {
    if (names[id].size() == lower.size() && ascii_lower(names[id]) == lower) return id;
  }
  return 255;
}

std::vector<std::string> lookup_probes(std::string_view name) {
  const std::string n(name);
  std::vector<std::string> out = {n + "x", "x" + n, n + std::string(1, '\0'),
                                  std::string(1, '\0') + n, n + std::string(16, 'a'),
                                  n.substr(0, n.size() - 1), n.substr(1)};
  if (n.size() < 16) out.push_back(n + std::string(16 - n.size(), '\0'));
  for (std::size_t i = 0; i < n.size(); ++i) {
    for (int b = 0; b < 256; ++b) {
      std::string changed = n;
      changed[i] = static_cast<char>(b);
      out.push_back(changed);
    }
  }
  return out;
}

TEST(HtmlNames, LookupsMatchAPlainScan) {
  std::vector<std::string> extra = {"", std::string(1, '\0'), std::string(16, '\0'),
                                    std::string(17, 'a'), "foreignObject", "viewBox", "data-x"};
  for (const auto& [names, count, lookup] :
       {std::tuple{kExpectedTags, 133, &html_tag_from_name},
        std::tuple{kExpectedAttrs, 188, &html_attr_from_name}}) {
    std::vector<std::string> all = extra;
    for (int id = 0; id < count; ++id) {
      for (std::string& p : lookup_probes(names[id])) all.push_back(std::move(p));
    }
    for (const std::string& name : all) {
      ASSERT_EQ(int{lookup(name)}, scan_lookup(name, names, count)) << "name: \"" << name << "\"";
    }
  }
}

struct CaseCase {
  std::string_view in;
  std::string_view want;
};

TEST(SvgCase, TagCases) {
  const CaseCase cases[] = {
      {"clippath", "clipPath"},
      {"Clippath", "Clippath"},
      {"clipPath", "clipPath"},
      {"CLIPPATH", "CLIPPATH"},
      {"altglyph", "altGlyph"},
      {"foreignobject", "foreignObject"},
      {"lineargradient", "linearGradient"},
      {"textpath", "textPath"},
      {"fefunca", "feFuncA"},
      {"clippat", "clippat"},
      {"clippathx", "clippathx"},
      {"", ""},
      {"a", "a"},
      {"zzz", "zzz"},
      {"svg", "svg"},
  };
  for (const CaseCase& c : cases) {
    EXPECT_EQ(svg_tag_case(c.in), c.want) << c.in;
  }
}

TEST(SvgCase, AttrCases) {
  const CaseCase cases[] = {
      {"viewbox", "viewBox"},
      {"Viewbox", "Viewbox"},
      {"viewBox", "viewBox"},
      {"definitionurl", "definitionURL"},
      {"attributename", "attributeName"},
      {"zoomandpan", "zoomAndPan"},
      {"refx", "refX"},
      {"ref", "ref"},
      {"refxx", "refxx"},
      {"", ""},
      {"class", "class"},
      {"clippath", "clippath"},  // a tag row, not an attribute row
  };
  for (const CaseCase& c : cases) {
    EXPECT_EQ(svg_attr_case(c.in), c.want) << c.in;
  }
}

TEST(SvgCase, UnchangedNameIsTheSameView) {
  const std::string name = "Clippath";
  EXPECT_EQ(svg_tag_case(name).data(), name.data());
  EXPECT_EQ(svg_attr_case(name).data(), name.data());
}

void check_rows(std::span<const SvgCaseRow> rows, const std::string_view* expected,
                std::size_t expected_count, std::string_view (*apply)(std::string_view)) {
  ASSERT_EQ(rows.size(), expected_count);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_LT(rows[i - 1].lower, rows[i].lower) << "rows out of byte order at " << i;
  }
  std::vector<std::string> want(expected, expected + expected_count);
  std::vector<std::string> got;
  for (const SvgCaseRow& row : rows) {
    EXPECT_EQ(row.lower, ascii_lower(row.mixed)) << row.mixed;
    EXPECT_NE(row.lower, row.mixed);
    got.emplace_back(row.mixed);
    // Every row is found, and the mixed form maps to itself.
    const std::string lower(row.lower);
    EXPECT_EQ(apply(lower), row.mixed);
    EXPECT_EQ(apply(row.mixed), row.mixed);
    const std::string upper = ascii_upper(row.lower);
    EXPECT_EQ(apply(upper), upper);
  }
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
}

TEST(SvgCase, TagTableSortedAndComplete) {
  check_rows(svg_tag_case_rows(), kExpectedSvgTags, std::size(kExpectedSvgTags),
             &svg_tag_case);
  EXPECT_EQ(std::size(kExpectedSvgTags), 37u);
}

TEST(SvgCase, AttrTableSortedAndComplete) {
  check_rows(svg_attr_case_rows(), kExpectedSvgAttrs, std::size(kExpectedSvgAttrs),
             &svg_attr_case);
  EXPECT_EQ(std::size(kExpectedSvgAttrs), 59u);
}

[[maybe_unused]] std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(Generator, CommittedOutputIsFresh) {
#ifndef SORVANE_NAMES_PYTHON
  GTEST_SKIP() << "no python3 for this build (none found at configure time, or cross-built)";
#else
  const std::string root = SORVANE_NAMES_ROOT;
  const std::string out = ::testing::TempDir() + "names_gen_check.cc";
  const std::string command = std::string("\"") + SORVANE_NAMES_PYTHON + "\" \"" + root +
                              "/tools/gen_names.py\" --output \"" + out + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string fresh = read_file(out);
  const std::string committed = read_file(root + "/src/dom/names/names.gen.cc");
  std::remove(out.c_str());
  ASSERT_FALSE(fresh.empty());
  EXPECT_EQ(fresh.rfind("// Generated by tools/gen_names.py; do not edit.\n", 0), 0u);
  EXPECT_TRUE(fresh == committed)
      << "src/dom/names/names.gen.cc is stale; rerun python3 tools/gen_names.py";
#endif
}

}  // namespace
}  // namespace sorvane::dom

namespace sorvane::dom {
namespace {

TEST(HtmlNames, NamedTagConstantsMatchTheTable) {
  const struct {
    HtmlTag id;
    const char* name;
  } named[] = {{tag::kArea, "area"}, {tag::kB, "b"}, {tag::kBase, "base"}, {tag::kBig, "big"},
               {tag::kBr, "br"}, {tag::kCol, "col"}, {tag::kColgroup, "colgroup"}, {tag::kDd, "dd"},
               {tag::kDt, "dt"}, {tag::kEm, "em"}, {tag::kEmbed, "embed"}, {tag::kHr, "hr"}, {tag::kI, "i"},
               {tag::kImg, "img"}, {tag::kInput, "input"}, {tag::kLi, "li"}, {tag::kLink, "link"},
               {tag::kMath, "math"}, {tag::kMeta, "meta"}, {tag::kNoscript, "noscript"},
               {tag::kOptgroup, "optgroup"}, {tag::kOption, "option"}, {tag::kParam, "param"}, {tag::kQ, "q"},
               {tag::kRp, "rp"}, {tag::kRt, "rt"}, {tag::kS, "s"}, {tag::kScript, "script"},
               {tag::kSmall, "small"}, {tag::kSource, "source"}, {tag::kStrong, "strong"},
               {tag::kStyle, "style"}, {tag::kSub, "sub"}, {tag::kSummary, "summary"}, {tag::kSup, "sup"},
               {tag::kSvg, "svg"}, {tag::kTbody, "tbody"}, {tag::kTd, "td"}, {tag::kTfoot, "tfoot"},
               {tag::kTh, "th"}, {tag::kThead, "thead"}, {tag::kTr, "tr"}, {tag::kTrack, "track"},
               {tag::kWbr, "wbr"}};
  for (const auto& c : named) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(html_tag_from_name(c.name), c.id);
  }
}

}  // namespace
}  // namespace sorvane::dom
