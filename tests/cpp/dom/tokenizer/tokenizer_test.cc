/*
 * Runs the HTML tokenizer on short inputs and checks the whole event stream, as one compact
 * string, against the expected one. Most tests are tables of cases fed through run_tokenizer,
 * which records into a RecordingSink, so a case fails on any change in event order, names, values
 * or text splitting. Parse errors are checked separately, and each errors case is also run through
 * a sink that declines errors, to show that errors never change the events. The last tests are
 * stress tests. They put special bytes at every offset around the scan block edges, tokenize
 * random markup into GrammarSink, and check that real pages give the same events with LF and with
 * CR LF line ends.
 */
#include "dom/tokenizer/tokenizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_pages.h"
#include "recording_sink.h"

namespace sorvane::dom::html {
namespace {

using namespace std::string_view_literals;
using testing::run_tokenizer;

// One table row: an input and the exact event string RecordingSink must build from it, in its
// "S:name A:.. V:.. E0 /name T:".." C:".." D" format.
struct Case {
  std::string_view input;
  std::string_view events;
};

// Each case gets a fresh sink from run_tokenizer, so no state leaks between rows. EXPECT_EQ rather
// than ASSERT_EQ lets every remaining row run after a failure.
void check_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The trace prints the input, so a failing row among dozens in one table can be found.
    SCOPED_TRACE(::testing::Message() << "input: \"" << c.input << "\"");
    EXPECT_EQ(run_tokenizer(c.input).events, c.events);
  }
}

// The UTF-8 bytes of U+FFFD, the replacement character. Literal concatenation splices the macro
// into expected strings, e.g. "S:a" FFFD "b" is one literal.
#define FFFD "\xEF\xBF\xBD"

// Tag names are lowercased and attribute values keep their case. An empty value shows as no V: at
// all. Duplicate attributes all reach the sink, e.g. "<a x x=1 X>" gives three A:x. In an unquoted
// value the slash belongs to the value, so "<a b=c/>" is not self-closing.
TEST(Tokenizer, TagsAndAttributes) {
  // Inputs holding a NUL need the sv suffix. Without it the string_view is built from a plain char
  // pointer and stops at the NUL, so "<a\0b>" would shrink to "<a". The expected strings need it
  // too when the NUL stays raw, as in text.
  check_cases({
      {"", ""},
      {"hi", "T:\"hi\""},
      {"<div>hi</div>", "S:div E0 T:\"hi\" /div"},
      {"<DIV Class=X>", "S:div A:class V:X E0"},
      {"<a href='x' b=\"y\" c=z d>", "S:a A:href V:x A:b V:y A:c V:z A:d E0"},
      {"<br/>", "S:br E1"},
      {"<br />", "S:br E1"},
      {"<a x='' y=\"\">", "S:a A:x A:y E0"},
      {"<a x x=1 X>", "S:a A:x A:x V:1 A:x E0"},
      {"<a\tb\nc\fd e>", "S:a A:b A:c A:d A:e E0"},
      {"<a b = 'c' >", "S:a A:b V:c E0"},
      {"<a =b>", "S:a A:=b E0"},
      {"<a b\"c'd<e>", "S:a A:b\"c'd<e E0"},
      {"<a b=c\"d'e<f=g`h>", "S:a A:b V:c\"d'e<f=g`h E0"},
      {"<a b='c'd>", "S:a A:b V:c A:d E0"},
      {"<a / b>", "S:a A:b E0"},
      {"<a b/>", "S:a A:b E1"},
      {"<a b=c/>", "S:a A:b V:c/ E0"},
      {"<a b=>", "S:a A:b E0"},
      {"<a b='>'>", "S:a A:b V:> E0"},
      {"<h1>x</H1>", "S:h1 E0 T:\"x\" /h1"},
      {"<my-el x:y=1>", "S:my-el A:x:y V:1 E0"},
      {"<a\0b c\0=d\0>"sv, "S:a" FFFD "b A:c" FFFD " V:d" FFFD " E0"},
      {"<a b='\0'>"sv, "S:a A:b V:" FFFD " E0"},
      {"a\0b"sv, "T:\"a\0b\""sv},
      {"</div x=1 y>", "A:x V:1 A:y /div"},
      {"</br/>", "/br"},
      {"a</>b", "T:\"ab\""},
      {"a<>b", "T:\"a<>b\""},
      {"a< b", "T:\"a< b\""},
      {"<1>", "T:\"<1>\""},
      {"<?xml version?>x", "C:\"?xml version?\" T:\"x\""},
      {"</3>", "C:\"3\""},
      {"</ x>", "C:\" x\""},
  });
}

// Any tag still open at end of input is dropped whole, attributes and all, while text before it is
// still reported. "x<" and "x</" are different: no tag name has started, so the characters stay as
// text.
TEST(Tokenizer, UnfinishedTagAtEndOfInputIsDropped) {
  check_cases({
      {"x<div", "T:\"x\""},
      {"x<div ", "T:\"x\""},
      {"x<div a", "T:\"x\""},
      {"x<div a ", "T:\"x\""},
      {"x<div a=", "T:\"x\""},
      {"x<div a= ", "T:\"x\""},
      {"x<div a='b", "T:\"x\""},
      {"x<div a=\"b", "T:\"x\""},
      {"x<div a='b'", "T:\"x\""},
      {"x<div a=b", "T:\"x\""},
      {"x<div a=b&amp;", "T:\"x\""},
      {"x<div /", "T:\"x\""},
      {"x<div a/", "T:\"x\""},
      {"x</div", "T:\"x\""},
      {"x</div a=1", "T:\"x\""},
      {"<div", ""},
      {"x<", "T:\"x<\""},
      {"x</", "T:\"x</\""},
  });
}

// "<!-->" and "<!--->" close at once as empty comments, and "--!>" also closes. A "<!--" inside a
// comment is just text. At end of input the comment is still emitted, with a trailing "-" or "--"
// removed, e.g. "<!--a--" gives "a". "<!x>", "<?x" and "</1" become comments holding everything
// after "<!", "<" or "</" respectively.
TEST(Tokenizer, Comments) {
  check_cases({
      {"<!--x-->", "C:\"x\""},
      {"a<!--x-->b", "T:\"a\" C:\"x\" T:\"b\""},
      {"<!---->", "C:\"\""},
      {"<!-->", "C:\"\""},
      {"<!--->", "C:\"\""},
      {"<!--a--->", "C:\"a-\""},
      {"<!--a---->", "C:\"a--\""},
      {"<!--a--!>", "C:\"a\""},
      {"<!--a--!-->", "C:\"a--!\""},
      {"<!--a--!b-->", "C:\"a--!b\""},
      {"<!--a--b-->", "C:\"a--b\""},
      {"<!--a-b-->", "C:\"a-b\""},
      {"<!---a-->", "C:\"-a\""},
      {"<!--<!---->", "C:\"<!--\""},
      {"<!--a<!--b-->", "C:\"a<!--b\""},
      {"<!--a<!-->", "C:\"a<!\""},
      {"<!--a<<!-b-->", "C:\"a<<!-b\""},
      {"<!--a<!-->b-->", "C:\"a<!\" T:\"b-->\""},
      {"<!--\0-->"sv, "C:\"" FFFD "\""},
      {"<!x>", "C:\"x\""},
      {"<!>", "C:\"\""},
      {"<!-x>", "C:\"-x\""},
      {"<!a\0b>"sv, "C:\"a" FFFD "b\""},
      {"<![CDATA[x]]>", "C:\"[CDATA[x]]\""},
      {"<![cdata[x]]>", "C:\"[cdata[x]]\""},
      // End of input inside a comment still reports it.
      {"<!--", "C:\"\""},
      {"<!---", "C:\"\""},
      {"<!--a", "C:\"a\""},
      {"<!--a-", "C:\"a\""},
      {"<!--a--", "C:\"a\""},
      {"<!--a--!", "C:\"a\""},
      {"<!--a<", "C:\"a<\""},
      {"<!--a<!", "C:\"a<!\""},
      {"<!--a<!-", "C:\"a<!\""},
      {"<!--a<!--", "C:\"a<!\""},
      {"<!-", "C:\"-\""},
      {"<!", "C:\"\""},
      {"<?x", "C:\"?x\""},
      {"</1", "C:\"1\""},
      {"<!DOCTY", "C:\"DOCTY\""},
  });
}

// The sink records only "D", so these rows check where the doctype ends and what text follows it.
// With 'PUBLIC "a" "b>' the '>' inside the second quoted identifier ends the doctype, leaving
// '">x' as text. In "bogus 'x>'" the quotes mean nothing and the first '>' ends it, leaving "'>y".
// End of input in any doctype state still gives D.
TEST(Tokenizer, Doctype) {
  check_cases({
      {"<!DOCTYPE html>", "D"},
      {"<!doctype html>x", "D T:\"x\""},
      {"a<!DocType html>", "T:\"a\" D"},
      {"<!DOCTYPE>x", "D T:\"x\""},
      {"<!DOCTYPEhtml>x", "D T:\"x\""},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://x/y.dtd\">x", "D T:\"x\""},
      {"<!DOCTYPE html PUBLIC '-//a' 'b'>x", "D T:\"x\""},
      {"<!DOCTYPE html PUBLIC\"a\"'b'>x", "D T:\"x\""},
      {"<!DOCTYPE html SYSTEM 'a'>x", "D T:\"x\""},
      {"<!DOCTYPE html system\"a\">x", "D T:\"x\""},
      {"<!DOCTYPE html PUBLIC \"a>x", "D T:\"x\""},
      {"<!DOCTYPE html SYSTEM \"a>x", "D T:\"x\""},
      {"<!DOCTYPE html PUBLIC \"a\" \"b>\">x", "D T:\"\">x\""},
      {"<!DOCTYPE html bogus 'x>'>y", "D T:\"'>y\""},
      {"<!DOCTYPE html PUBLIC 'a' 'b' junk>x", "D T:\"x\""},
      {"<!DOCTYPE html PUBLIC>x", "D T:\"x\""},
      {"<!DOCTYPE html SYSTEM>x", "D T:\"x\""},
      {"<!DOCTYPE html PUBLIC x>y", "D T:\"y\""},
      {"<!DOCTYPE \0>x"sv, "D T:\"x\""},
      // End of input in every DOCTYPE state still reports it.
      {"<!DOCTYPE", "D"},
      {"<!DOCTYPE ", "D"},
      {"<!DOCTYPE html", "D"},
      {"<!DOCTYPE html ", "D"},
      {"<!DOCTYPE html PUBLIC", "D"},
      {"<!DOCTYPE html PUBLIC ", "D"},
      {"<!DOCTYPE html PUBLIC 'a", "D"},
      {"<!DOCTYPE html PUBLIC 'a'", "D"},
      {"<!DOCTYPE html PUBLIC 'a' ", "D"},
      {"<!DOCTYPE html PUBLIC 'a' 'b", "D"},
      {"<!DOCTYPE html PUBLIC 'a' 'b' ", "D"},
      {"<!DOCTYPE html SYSTEM", "D"},
      {"<!DOCTYPE html SYSTEM ", "D"},
      {"<!DOCTYPE html bogus", "D"},
  });
}

// script and style content is raw text, with no tags and no character references. title and
// textarea decode references but still see no tags. Only an end tag with the same name,
// case-insensitive, followed by whitespace, '/' or '>', ends the content, so "</textareax>" and
// "</scrip>" stay text. Inside svg or math nothing switches, and closing them brings the switch
// back. "<svg><math></math><style>" is still inside svg, so style does not switch there. At end of
// input, "<script>x</script" keeps "</script" as text. One more space, as in "<script>x</script ",
// makes it an unfinished end tag, which is dropped and leaves only "x".
TEST(Tokenizer, ContentStateSwitches) {
  check_cases({
      {"<script>a<b>&amp;</b></script>", "S:script E0 T:\"a<b>&amp;</b>\" /script"},
      {"<SCRIPT>x</SCRIPT >y", "S:script E0 T:\"x\" /script T:\"y\""},
      {"<script type=module>x</script>", "S:script A:type V:module E0 T:\"x\" /script"},
      {"<style>a&amp;<p></style>", "S:style E0 T:\"a&amp;<p>\" /style"},
      {"<title>a&amp;<p></title>", "S:title E0 T:\"a&<p>\" /title"},
      {"<textarea>x</textareax></textarea>", "S:textarea E0 T:\"x</textareax>\" /textarea"},
      {"<textarea>x</title></textarea>", "S:textarea E0 T:\"x</title>\" /textarea"},
      {"<title>x</title/>y", "S:title E0 T:\"x\" /title T:\"y\""},
      {"<script>x</script foo='1'>", "S:script E0 T:\"x\" A:foo V:1 /script"},
      {"<script>x</script\ty>", "S:script E0 T:\"x\" A:y /script"},
      {"<script>x</scriptx>y</script>", "S:script E0 T:\"x</scriptx>y\" /script"},
      {"<script>x</scrip>", "S:script E0 T:\"x</scrip>\""},
      {"<script>x</ script>", "S:script E0 T:\"x</ script>\""},
      {"<script>x</1>", "S:script E0 T:\"x</1>\""},
      {"<script>if (a<b) x()</script>", "S:script E0 T:\"if (a<b) x()\" /script"},
      {"<script>a\0b</script>"sv, "S:script E0 T:\"a" FFFD "b\" /script"},
      {"<style>a\0b</style>"sv, "S:style E0 T:\"a" FFFD "b\" /style"},
      {"<title>a\0b</title>"sv, "S:title E0 T:\"a" FFFD "b\" /title"},
      // A self-closing script still switches: outside svg/math the flag means nothing.
      {"<script/>x<b></script>", "S:script E1 T:\"x<b>\" /script"},
      // No other element switches.
      {"<xmp><b></xmp>", "S:xmp E0 S:b E0 /xmp"},
      {"<iframe><b></iframe>", "S:iframe E0 S:b E0 /iframe"},
      {"<noscript><b></noscript>", "S:noscript E0 S:b E0 /noscript"},
      {"<plaintext><b>", "S:plaintext E0 S:b E0"},
      // Inside svg and math nothing switches; closing them restores the switch.
      {"<svg><script>a<b></b></script></svg>", "S:svg E0 S:script E0 T:\"a\" S:b E0 /b /script /svg"},
      {"<math><title>&amp;<b></b></title></math>",
       "S:math E0 S:title E0 T:\"&\" S:b E0 /b /title /math"},
      {"<svg></svg><script><b></script>", "S:svg E0 /svg S:script E0 T:\"<b>\" /script"},
      {"<SVG><style><b></style></SVG><style><b></style>",
       "S:svg E0 S:style E0 S:b E0 /style /svg S:style E0 T:\"<b>\" /style"},
      {"<svg><math></math><style><b></style></svg>",
       "S:svg E0 S:math E0 /math S:style E0 S:b E0 /style /svg"},
      {"<svg/><textarea><b></textarea>", "S:svg E1 S:textarea E0 T:\"<b>\" /textarea"},
      {"</svg></math><style><b></style>", "/svg /math S:style E0 T:\"<b>\" /style"},
      // End of input inside the switched states gives the text so far.
      {"<script>a", "S:script E0 T:\"a\""},
      {"<script>", "S:script E0"},
      {"<script>x</script", "S:script E0 T:\"x</script\""},
      {"<script>x</script ", "S:script E0 T:\"x\""},
      {"<script>x</script a='", "S:script E0 T:\"x\""},
      {"<script>x</", "S:script E0 T:\"x</\""},
      {"<script>x<", "S:script E0 T:\"x<\""},
      {"<style>x</", "S:style E0 T:\"x</\""},
      {"<style>x<", "S:style E0 T:\"x<\""},
      {"<title>x</tit", "S:title E0 T:\"x</tit\""},
      {"<title>x&am", "S:title E0 T:\"x&am\""},
  });
}

// "<!--" in script starts an escaped part, and a "<script" after it starts a double-escaped part,
// where "</script>" only leaves the double escape. A trace of the long row: "<!--<script>"
// double-escapes and "-</script>" returns to escaped. Then "--</script>" really ends the element,
// so "--->" is plain text and the last "</script>" is a stray end tag.
TEST(Tokenizer, ScriptDataEscapes) {
  check_cases({
      {"<script><!--<script>x</script>y--></script>z",
       "S:script E0 T:\"<!--<script>x</script>y-->\" /script T:\"z\""},
      {"<script><!--x</script>y", "S:script E0 T:\"<!--x\" /script T:\"y\""},
      {"<script><!--a-->b</script>", "S:script E0 T:\"<!--a-->b\" /script"},
      {"<script><!-x</script>", "S:script E0 T:\"<!-x\" /script"},
      {"<script><!x</script>", "S:script E0 T:\"<!x\" /script"},
      {"<script><!--<scriptx>a</script>", "S:script E0 T:\"<!--<scriptx>a\" /script"},
      {"<script><!--<script></script></script>", "S:script E0 T:\"<!--<script></script>\" /script"},
      {"<script><!--<SCRIPT>--></script>", "S:script E0 T:\"<!--<SCRIPT>-->\" /script"},
      {"<script><!--<script>-</script>--</script>---></script>",
       "S:script E0 T:\"<!--<script>-</script>--\" /script T:\"--->\" /script"},
      {"<script><!--<script><</script></script>", "S:script E0 T:\"<!--<script><</script>\" /script"},
      {"<script><!-- a -- > </script>", "S:script E0 T:\"<!-- a -- > \" /script"},
      {"<script><!--a-<b-</script>", "S:script E0 T:\"<!--a-<b-\" /script"},
      {"<script><!--a<</script>", "S:script E0 T:\"<!--a<\" /script"},
      {"<script><!--a</b></script>", "S:script E0 T:\"<!--a</b>\" /script"},
      {"<script><!--\0-\0--\0</script>"sv, "S:script E0 T:\"<!--" FFFD "-" FFFD "--" FFFD "\" /script"},
      {"<script><!--<script>\0-\0--\0</script>--></script>"sv,
       "S:script E0 T:\"<!--<script>" FFFD "-" FFFD "--" FFFD "</script>-->\" /script"},
      {"<script><!--<script>x", "S:script E0 T:\"<!--<script>x\""},
      {"<script><!--x", "S:script E0 T:\"<!--x\""},
      {"<script><!--x-", "S:script E0 T:\"<!--x-\""},
      {"<script><!--x--", "S:script E0 T:\"<!--x--\""},
      {"<script><!--<script>x-", "S:script E0 T:\"<!--<script>x-\""},
      {"<script><!--<script>x--", "S:script E0 T:\"<!--<script>x--\""},
      {"<script><!--<scr", "S:script E0 T:\"<!--<scr\""},
      {"<script><!--<script></scr", "S:script E0 T:\"<!--<script></scr\""},
  });
}

// A CDATA section opens only inside an open svg or math. A self-closed "<svg/>" does not count,
// and lowercase "cdata" never opens one; both become comments. Inside a section, bytes go through
// raw: '&', '<' and NUL are kept and no error is raised. "]" or "]]" without '>' stays as text.
// The section's text merges with the text around it into one event.
TEST(Tokenizer, CdataSections) {
  check_cases({
      {"<svg><![CDATA[a<b&amp;]]></svg>", "S:svg E0 T:\"a<b&amp;\" /svg"},
      {"<svg>x<![CDATA[y]]>z</svg>", "S:svg E0 T:\"xyz\" /svg"},
      {"<svg><![CDATA[a]b]]c]]]>", "S:svg E0 T:\"a]b]]c]\""},
      {"<svg><![CDATA[]]>", "S:svg E0"},
      {"<svg><![CDATA[a\0b]]>"sv, "S:svg E0 T:\"a\0b\""sv},
      {"<svg><![CDATA[abc", "S:svg E0 T:\"abc\""},
      {"<svg><![CDATA[abc]", "S:svg E0 T:\"abc]\""},
      {"<svg><![CDATA[abc]]", "S:svg E0 T:\"abc]]\""},
      {"<math><![CDATA[x]]></math><![CDATA[y]]>", "S:math E0 T:\"x\" /math C:\"[CDATA[y]]\""},
      {"<svg/><![CDATA[x]]>", "S:svg E1 C:\"[CDATA[x]]\""},
      {"<svg><![cdata[x]]>", "S:svg E0 C:\"[cdata[x]]\""},
  });
}

// Named references take the longest known name even without a semicolon. "&notit;" resolves "&not"
// and keeps "it;" as text, while "&notin;" matches in full. Numeric references accept leading
// zeros and x or X. Zero, surrogates, values above 0x10FFFF and runs of digits too long for any
// integer all give U+FFFD. "&#" or "&#x" with no digits is left as written. The expected bytes for
// 0x80, 0x81 and 0x9F show that code points in that range are looked up one by one.
TEST(Tokenizer, CharacterReferencesInText) {
  check_cases({
      {"&amp;", "T:\"&\""},
      {"a&amp;b", "T:\"a&b\""},
      {"&amp", "T:\"&\""},
      {"&ampx", "T:\"&x\""},
      {"&amp=", "T:\"&=\""},
      {"&lt;&gt;", "T:\"<>\""},
      {"&notit;", "T:\"\xC2\xACit;\""},
      {"&not", "T:\"\xC2\xAC\""},
      {"&notin;", "T:\"\xE2\x88\x89\""},
      {"&NotNestedGreaterGreater;", "T:\"\xE2\xAA\xA2\xCC\xB8\""},
      {"&CounterClockwiseContourIntegral;", "T:\"\xE2\x88\xB3\""},
      {"&xyz;", "T:\"&xyz;\""},
      {"&xyz", "T:\"&xyz\""},
      {"&", "T:\"&\""},
      {"& x", "T:\"& x\""},
      {"&&amp;", "T:\"&&\""},
      {"&;", "T:\"&;\""},
      {"&#65;", "T:\"A\""},
      {"&#x41;", "T:\"A\""},
      {"&#X41", "T:\"A\""},
      {"&#0065x", "T:\"Ax\""},
      {"&#x80;", "T:\"\xE2\x82\xAC\""},
      {"&#x81;", "T:\"\xC2\x81\""},
      {"&#x9F;", "T:\"\xC5\xB8\""},
      {"&#0;", "T:\"" FFFD "\""},
      {"&#xD800;", "T:\"" FFFD "\""},
      {"&#xDFFF;", "T:\"" FFFD "\""},
      {"&#x110000;", "T:\"" FFFD "\""},
      {"&#x10FFFF;", "T:\"\xF4\x8F\xBF\xBF\""},
      {"&#99999999999999999999;", "T:\"" FFFD "\""},
      {"&#xFFFFFFFFFFFFFFFFFFFF;", "T:\"" FFFD "\""},
      {"&#xFFFE;", "T:\"\xEF\xBF\xBE\""},
      {"&#1;", "T:\"\x01\""},
      {"&#13;", "T:\"\r\""},
      {"&#;", "T:\"&#;\""},
      {"&#x;", "T:\"&#x;\""},
      {"&#xg", "T:\"&#xg\""},
      {"&#", "T:\"&#\""},
      {"&#x", "T:\"&#x\""},
      {"&#a", "T:\"&#a\""},
      {"<p>&#x3C;b&#x3E;</p>", "S:p E0 T:\"<b>\" /p"},
  });
}

// In attribute values a named reference without a semicolon stays literal when the next character
// is a letter, digit or '='. So "&ampb" and "&amp=" are kept, but "&amp-" and "&amp" at the
// value's end decode. That is why "&not" in "&notit;" is kept whole here, though it decodes in
// text. The query-string row keeps "&copy=" and "&lang=" but decodes "&amp;".
TEST(Tokenizer, CharacterReferencesInAttributeValues) {
  check_cases({
      {"<a x='&amp;'>", "S:a A:x V:& E0"},
      {"<a x='&amp'>", "S:a A:x V:& E0"},
      {"<a x='&ampb'>", "S:a A:x V:&ampb E0"},
      {"<a x='a&ampb'>", "S:a A:x V:a&ampb E0"},
      {"<a x='&amp='>", "S:a A:x V:&amp= E0"},
      {"<a x='&amp;='>", "S:a A:x V:&= E0"},
      {"<a x='&amp-'>", "S:a A:x V:&- E0"},
      {"<a x='&notit;'>", "S:a A:x V:&notit; E0"},
      {"<a x='&not;'>", "S:a A:x V:\xC2\xAC E0"},
      {"<a x='&notin;'>", "S:a A:x V:\xE2\x88\x89 E0"},
      {"<a x=&lt>", "S:a A:x V:< E0"},
      {"<a x=&lt y>", "S:a A:x V:< A:y E0"},
      {"<a x=\"&#x80;\">", "S:a A:x V:\xE2\x82\xAC E0"},
      {"<a x='&#0;'>", "S:a A:x V:" FFFD " E0"},
      {"<a x='&#;'>", "S:a A:x V:&#; E0"},
      {"<a href='?a=1&copy=2&amp;b=3&lang=en'>", "S:a A:href V:?a=1&copy=2&b=3&lang=en E0"},
      {"<a x='&'>", "S:a A:x V:& E0"},
      {"<a x=&>", "S:a A:x V:& E0"},
      {"<a x='&xyz;'>", "S:a A:x V:&xyz; E0"},
  });
}

// CR LF and a lone CR each become one LF, in text, attribute values, comments, raw text, CDATA and
// between attributes. Pairs are matched left to right, so "\r\r\n" gives two LFs and "\n\r" gives
// two LFs as well.
TEST(Tokenizer, NewlinesAreNormalized) {
  check_cases({
      {"a\r\nb\rc", "T:\"a\nb\nc\""},
      {"\r", "T:\"\n\""},
      {"\r\n\r\n", "T:\"\n\n\""},
      {"\n\r", "T:\"\n\n\""},
      {"\r\r\n", "T:\"\n\n\""},
      {"a\r", "T:\"a\n\""},
      {"<a x='1\r\n2\r3'>", "S:a A:x V:1\n2\n3 E0"},
      {"<a\r\nb\rc>", "S:a A:b A:c E0"},
      {"<!--a\r\rb\r\n-->", "C:\"a\n\nb\n\""},
      {"<script>a\r\n</script>", "S:script E0 T:\"a\n\" /script"},
      {"<title>a\r\n</title\r\n>", "S:title E0 T:\"a\n\" /title"},
      {"<svg><![CDATA[a\r\nb]]>", "S:svg E0 T:\"a\nb\""},
      {"<!DOCTYPE html\r\nPUBLIC\r'a'\r\n'b'>x", "D T:\"x\""},
  });
}

// Text produced by references, by dropped "</>", by NUL and by adjacent CDATA sections joins into
// a single text event. Text only ends at a real tag, comment, doctype or end of input. In "a<b"
// the unfinished tag is dropped and "a" still comes out.
TEST(Tokenizer, TextRunsAreMaximal) {
  check_cases({
      {"a&amp;b&lt;c", "T:\"a&b<c\""},
      {"a</>b</>c", "T:\"abc\""},
      {"a\0b&#0;c"sv, "T:\"a\0b" FFFD "c\""sv},
      {"<svg>a<![CDATA[b]]><![CDATA[c]]>d</svg>", "S:svg E0 T:\"abcd\" /svg"},
      {"a<b", "T:\"a\""},
      {"a<b>c<!--d-->e<!x>f<!DOCTYPE html>g", "T:\"a\" S:b E0 T:\"c\" C:\"d\" T:\"e\" C:\"x\" T:\"f\" D T:\"g\""},
  });
}

// Says no to parse errors but keeps RecordingSink's parse_error. If the tokenizer reported an
// error anyway, the inherited method would record it and the emptiness check would fail.
class DecliningSink final : public testing::RecordingSink {
 public:
  bool wants_parse_errors() const override { return false; }
};

// An input with the exact ordered list of errors it must report; an empty list means it must
// report none.
struct ErrorCase {
  std::string_view input;
  std::vector<ParseError> errors;
};

// Besides one row per error kind, some rows show inputs that report nothing. Examples are
// "<!--a<!-->", "&xyz" without a semicolon, "&ampb" inside a value, and the whitespace references
// &#9; &#10; &#12; &#32;. &#13; and &#x7F;, by contrast, report a control-character error.
TEST(Tokenizer, ParseErrors) {
  using E = ParseError;
  const std::vector<ErrorCase> cases = {
      {"<div>x</div>", {}},
      {"<!DOCTYPE html><p a=\"1\" b='2' c=3>&amp;&#65;</p>", {}},
      {"</div x>", {E::kEndTagWithAttributes}},
      {"</div/>", {E::kEndTagWithTrailingSolidus}},
      {"<a x x>", {E::kDuplicateAttribute}},
      {"a</>", {E::kMissingEndTagName}},
      {"a<", {E::kEofBeforeTagName}},
      {"a</", {E::kEofBeforeTagName}},
      {"<1", {E::kInvalidFirstCharacterOfTagName}},
      {"</1>", {E::kInvalidFirstCharacterOfTagName}},
      {"<?x>", {E::kUnexpectedQuestionMarkInsteadOfTagName}},
      {"<!x>", {E::kIncorrectlyOpenedComment}},
      {"<![CDATA[x]]>", {E::kCdataInHtmlContent}},
      {"<a", {E::kEofInTag}},
      {"<a b='c", {E::kEofInTag}},
      {"<a b=c", {E::kEofInTag}},
      {"<a/", {E::kEofInTag}},
      {"<a =b>", {E::kUnexpectedEqualsSignBeforeAttributeName}},
      {"<a b\"c>", {E::kUnexpectedCharacterInAttributeName}},
      {"<a b=c'd>", {E::kUnexpectedCharacterInUnquotedAttributeValue}},
      {"<a b='c'd>", {E::kMissingWhitespaceBetweenAttributes}},
      {"<a / b>", {E::kUnexpectedSolidusInTag}},
      {"<a b=>", {E::kMissingAttributeValue}},
      {"a\0"sv, {E::kUnexpectedNullCharacter}},
      {"<a\0>"sv, {E::kUnexpectedNullCharacter}},
      {"<!-->", {E::kAbruptClosingOfEmptyComment}},
      {"<!--->", {E::kAbruptClosingOfEmptyComment}},
      {"<!--a--!>", {E::kIncorrectlyClosedComment}},
      {"<!--a<!--b-->", {E::kNestedComment}},
      {"<!--a<!-->", {}},
      {"<!--a", {E::kEofInComment}},
      {"<!DOCTYPE", {E::kEofInDoctype}},
      {"<!DOCTYPEhtml>", {E::kMissingWhitespaceBeforeDoctypeName}},
      {"<!DOCTYPE>", {E::kMissingDoctypeName}},
      {"<!DOCTYPE html x>", {E::kInvalidCharacterSequenceAfterDoctypeName}},
      {"<!DOCTYPE html PUBLIC'a'>", {E::kMissingWhitespaceAfterDoctypePublicKeyword}},
      {"<!DOCTYPE html SYSTEM'a'>", {E::kMissingWhitespaceAfterDoctypeSystemKeyword}},
      {"<!DOCTYPE html PUBLIC>", {E::kMissingDoctypePublicIdentifier}},
      {"<!DOCTYPE html SYSTEM >", {E::kMissingDoctypeSystemIdentifier}},
      {"<!DOCTYPE html PUBLIC x>", {E::kMissingQuoteBeforeDoctypePublicIdentifier}},
      {"<!DOCTYPE html SYSTEM x>", {E::kMissingQuoteBeforeDoctypeSystemIdentifier}},
      {"<!DOCTYPE html PUBLIC 'a' x>", {E::kMissingQuoteBeforeDoctypeSystemIdentifier}},
      {"<!DOCTYPE html PUBLIC 'a'>", {}},
      {"<!DOCTYPE html PUBLIC 'a' 'b'>", {}},
      {"<!DOCTYPE html PUBLIC 'a''b'>", {E::kMissingWhitespaceBetweenDoctypePublicAndSystemIdentifiers}},
      {"<!DOCTYPE html PUBLIC 'a>", {E::kAbruptDoctypePublicIdentifier}},
      {"<!DOCTYPE html SYSTEM 'a>", {E::kAbruptDoctypeSystemIdentifier}},
      {"<!DOCTYPE html SYSTEM 'a' x>", {E::kUnexpectedCharacterAfterDoctypeSystemIdentifier}},
      {"<svg><![CDATA[x", {E::kEofInCdata}},
      {"<script><!--x", {E::kEofInScriptHtmlCommentLikeText}},
      {"<script><!--x</script>", {}},
      {"&amp", {E::kMissingSemicolonAfterCharacterReference}},
      {"<a x='&amp'>", {E::kMissingSemicolonAfterCharacterReference}},
      {"<a x='&ampb'>", {}},
      {"&xyz;", {E::kUnknownNamedCharacterReference}},
      {"&xyz", {}},
      {"&#;", {E::kAbsenceOfDigitsInNumericCharacterReference}},
      {"&#x;", {E::kAbsenceOfDigitsInNumericCharacterReference}},
      {"&#65", {E::kMissingSemicolonAfterCharacterReference}},
      {"&#0;", {E::kNullCharacterReference}},
      {"&#x110000;", {E::kCharacterReferenceOutsideUnicodeRange}},
      {"&#xD800;", {E::kSurrogateCharacterReference}},
      {"&#xFDD0;", {E::kNoncharacterCharacterReference}},
      {"&#x80;", {E::kControlCharacterReference}},
      {"&#13;", {E::kControlCharacterReference}},
      {"&#x7F;", {E::kControlCharacterReference}},
      {"&#9;&#10;&#12;&#32;", {}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "input: \"" << c.input << "\"");
    std::vector<int> expected, actual;
    // Both lists are turned into ints, so a mismatch prints as plain numbers in order.
    for (ParseError e : c.errors) expected.push_back(static_cast<int>(e));
    testing::RecordingSink told = run_tokenizer(c.input);
    for (ParseError e : told.errors) actual.push_back(static_cast<int>(e));
    // The lists are compared whole, so an extra, missing or reordered error fails the case.
    EXPECT_EQ(actual, expected);
    // A sink that declines errors hears none of them, and the same events.
    DecliningSink declined;
    tokenize(c.input, declined);
    EXPECT_TRUE(declined.errors.empty());
    EXPECT_EQ(declined.events, told.events);
  }
}

// 200 copies of the same attribute must all reach the sink in order. This is the three-attribute
// duplicate row from TagsAndAttributes grown long.
TEST(Tokenizer, ManyRepeatedAttributesAreAllReported) {
  std::string input = "<a";
  std::string expected = "S:a";
  for (int i = 0; i < 200; ++i) {
    input += " x=1";
    expected += " A:x V:1";
  }
  input += ">";
  expected += " E0";
  EXPECT_EQ(run_tokenizer(input).events, expected);
}

// The bulk scans work in blocks of 16 and 32 bytes: put each special byte at
// every offset around the block edges, in the middle and at the very end.
TEST(Tokenizer, SpecialBytesAtEveryOffset) {
  // One layout to test: the special bytes sit inside a run of filler, inside whatever context
  // prefix and suffix open and close.
  struct Pattern {
    std::string_view prefix;   // before the run
    std::string_view special;  // inserted into the run
    std::string_view suffix;   // after the run
    std::string_view expected_special;  // what `special` becomes
    std::string_view expected_format;   // '#' stands for the whole run as expected
  };
  const Pattern patterns[] = {
      {"", "&amp;", "", "&", "T:\"#\""},
      {"", "\r\n", "", "\n", "T:\"#\""},
      {"", "\r", "", "\n", "T:\"#\""},
      {"", "\0"sv, "", "\0"sv, "T:\"#\""},
      {"", "</>", "", "", "T:\"#\""},
      {"<a x='", "&lt;", "'>", "<", "S:a A:x V:# E0"},
      {"<a x=\"", "\0"sv, "\">", FFFD, "S:a A:x V:# E0"},
      {"<a x=", "&gt;", ">", ">", "S:a A:x V:# E0"},
      {"<a x='", "\"", "'>", "\"", "S:a A:x V:# E0"},
      {"<!--", "-", "-->", "-", "C:\"#\""},
      {"<!--", "<", "-->", "<", "C:\"#\""},
      {"<!--", "\0"sv, "-->", FFFD, "C:\"#\""},
      {"<!", "\0"sv, ">", FFFD, "C:\"#\""},
      {"<script>", "<", "</script>", "<", "S:script E0 T:\"#\" /script"},
      {"<script>", "\0"sv, "</script>", FFFD, "S:script E0 T:\"#\" /script"},
      {"<script><!--", "-", "</script>", "-", "S:script E0 T:\"<!--#\" /script"},
      {"<style>", "</b>", "</style>", "</b>", "S:style E0 T:\"#\" /style"},
      {"<title>", "&amp;", "</title>", "&", "S:title E0 T:\"#\" /title"},
      {"<svg><![CDATA[", "]", "]]>", "]", "S:svg E0 T:\"#\""},
  };
  // before runs from 0 to 70, so the special bytes cross both the 16- and the 32-byte block edges.
  // The prefix shifts those edges again for each pattern.
  for (const Pattern& pat : patterns) {
    for (size_t before = 0; before <= 70; ++before) {
      // The after values put the suffix right at the special bytes, or 15, 16 or 17 bytes later,
      // or well past them.
      for (size_t after : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{40}}) {
        const std::string left(before, 'x');
        const std::string right(after, 'y');
        std::string input(pat.prefix);
        input += left;
        input += pat.special;
        input += right;
        input += pat.suffix;
        // Only the filler and the special part change; '#' in the format is swapped for this run.
        // For example, "&amp;" with before 2 and after 1 gives input "xx&amp;y" and expects
        // T:"xx&y".
        const std::string run = left + std::string(pat.expected_special) + right;
        std::string expected(pat.expected_format);
        expected.replace(expected.find('#'), 1, run);
        // The "</>" pattern with before 0 and after 0 makes an empty run. The tokenizer sends no
        // text event then, so the expected string is empty rather than T:"".
        if (expected == "T:\"\"") expected.clear();  // no text event for an empty run
        SCOPED_TRACE(::testing::Message() << "prefix \"" << pat.prefix << "\" before " << before << " after "
                                          << after);
        ASSERT_EQ(run_tokenizer(input).events, expected);
      }
    }
  }
}

// The special byte is the last one of the input, at every length up to 70. This checks that a scan
// reaching the end mid-block still handles it. At end of input a comment drops its final '-', and
// an attribute value still open drops the whole tag.
TEST(Tokenizer, SpecialByteAtTheVeryEnd) {
  for (size_t before = 0; before <= 70; ++before) {
    const std::string x(before, 'x');
    SCOPED_TRACE(::testing::Message() << "before " << before);
    EXPECT_EQ(run_tokenizer(x + "&").events, "T:\"" + x + "&\"");
    EXPECT_EQ(run_tokenizer(x + "<").events, "T:\"" + x + "<\"");
    EXPECT_EQ(run_tokenizer(x + "&amp").events, "T:\"" + x + "&\"");
    EXPECT_EQ(run_tokenizer(x + "\r").events, "T:\"" + x + "\n\"");
    EXPECT_EQ(run_tokenizer("<!--" + x + "-").events, "C:\"" + x + "\"");
    EXPECT_EQ(run_tokenizer("<a b='" + x).events, "");
    EXPECT_EQ(run_tokenizer("<script>" + x + "<").events, "S:script E0 T:\"" + x + "<\"");
    EXPECT_EQ(run_tokenizer("<svg><![CDATA[" + x + "]").events, "S:svg E0 T:\"" + x + "]\"");
  }
}

// Checks the event grammar while recording: tag and attribute names are
// never empty; text is never empty and never follows text.
class GrammarSink : public TokenSink {
 public:
  // Start and end tags run the same checks and differ only in the problem text.
  void start_tag(const Tag& tag) override { check_tag(tag, "empty tag name"); }
  void end_tag(const Tag& tag) override { check_tag(tag, "empty end tag name"); }
  // Besides the checks, two counters are kept; texts_with_cr counts text events that still contain
  // a CR, which normalization should leave at zero.
  void text(std::string_view s) override {
    step(s.empty() ? "empty text" : nullptr);
    if (last_was_text_) fail("two text events in a row");
    last_was_text_ = true;
    text_bytes += s.size();
    if (s.find('\r') != std::string_view::npos) ++texts_with_cr;
  }
  void comment(std::string_view) override { step(nullptr); }
  void doctype() override { step(nullptr); }

  std::string problems;
  size_t text_bytes = 0;
  size_t texts_with_cr = 0;

 private:
  // Only the first problem is kept, so the assertion message names the earliest one found.
  void fail(const char* what) {
    if (problems.empty()) problems = what;
  }
  // Attribute names are checked one by one, while the tag name goes through step.
  void check_tag(const Tag& tag, const char* empty_name) {
    step(tag.name.empty() ? empty_name : nullptr);
    for (const TagAttribute& a : tag.attributes) {
      if (a.name.empty()) fail("empty attribute name");
    }
  }
  // Every event passes through here; a non-null problem is recorded and the
  // previous-event-was-text flag is cleared.
  void step(const char* problem) {
    if (problem != nullptr) fail(problem);
    last_was_text_ = false;
  }
  bool last_was_text_ = false;
};

// 20000 inputs of 0 to 60 pieces each, drawn from a fixed-seed generator so a failure repeats on
// every run. The pieces mix every state-switching token with CR, NUL, references and a two-byte
// UTF-8 letter, so state changes land mid-construct.
TEST(Tokenizer, RandomMarkupKeepsTheEventGrammar) {
  // The "\0"sv piece is one byte long; without sv it would be an empty string_view.
  const std::string_view pieces[] = {
      "<", ">", "/", "!", "-", "--", "=", "'", "\"", "&", "&amp", "&amp;", "&#", "&#x", "1", "a", "A", "x",
      " ", "\n", "\r", "\r\n", "\0"sv, "]", "]]>", "<![CDATA[", "<!--", "-->", "<!DOCTYPE", "PUBLIC",
      "<script>", "</script>", "<style>", "</style>", "<title>", "</title>", "<textarea>", "<svg>", "</svg>",
      "<math>", "</math>", "<svg/>", "<a b=c>", "</a>", "<!--<script>", "\xC3\xA9", "?", "`", "\t", "\f",
  };
  std::mt19937 rng(2024);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 60);
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    for (int n = length(rng); n > 0; --n) input += pieces[pick(rng)];
    GrammarSink sink;
    tokenize(input, sink);
    ASSERT_EQ(sink.problems, "") << "input: " << input;
    // With every CR normalized away, no text event may carry one.
    ASSERT_EQ(sink.texts_with_cr, 0u) << "input: " << input;
  }
}

// Real pages: the grammar holds, and the same page with CR LF line ends
// gives exactly the same events.
TEST(Tokenizer, CorpusPages) {
  // Each page is checked twice: once for the grammar on the page as it is, and once for line-end
  // independence.
  const std::vector<test_corpus::Page> pages = test_corpus::html_pages();
  SORVANE_CORPUS_OR_SKIP(pages);
  for (const test_corpus::Page& corpus_page : pages) {
    const std::string& page = corpus_page.html;
    SCOPED_TRACE(corpus_page.name);
    GrammarSink sink;
    tokenize(page, sink);
    EXPECT_EQ(sink.problems, "");

    // All CRs are removed first, and then one CR is put before every LF. Without the removal, a
    // page with "a\r\nb" would become "a\r\r\nb", which normalizes to two newlines where the LF
    // version has one.
    std::string unix_page;
    for (char c : page) {
      if (c != '\r') unix_page += c;
    }
    std::string crlf_page;
    for (char c : unix_page) {
      if (c == '\n') crlf_page += '\r';
      crlf_page += c;
    }
    // Normalization makes CR LF and LF the same, so both pages must give identical event strings.
    EXPECT_EQ(run_tokenizer(unix_page).events, run_tokenizer(crlf_page).events);
  }
}

}  // namespace
}  // namespace sorvane::dom::html
