// The hand-written DMS reader against the regular-expression reader: same match or
// no match, same components, same failure class and text, on tricky and random texts.
#include "core/exceptions.h"
#include "utils/coordinate_systems.h"
#include "utils/exceptions.h"

#include <gtest/gtest.h>

#include "qstring_printer.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace terravant::utils;

namespace {

// What one reader made of a text, in a comparable form.
struct Outcome {
    enum class Kind { Parsed, Validation, Value, Other };
    Kind kind = Kind::Other;
    ParsedDms parts;
    QString message;  // failure message (ValidationError: message + details)

    friend bool operator==(const Outcome& a, const Outcome& b) {
        if (a.kind != b.kind || a.message != b.message) return false;
        if (a.kind != Kind::Parsed) return true;
        return a.parts.degrees == b.parts.degrees && a.parts.minutes == b.parts.minutes &&
               a.parts.seconds == b.parts.seconds && a.parts.direction == b.parts.direction;
    }
};

void PrintTo(const Outcome& o, std::ostream* os) {
    static const char* const names[] = {"Parsed", "ValidationError", "ValueError", "Other"};
    *os << names[static_cast<int>(o.kind)];
    if (o.kind == Outcome::Kind::Parsed)
        *os << " (" << o.parts.degrees << ", " << o.parts.minutes << ", " << o.parts.seconds << ", "
            << o.parts.direction.toStdString() << ")";
    else
        *os << ": " << o.message.toStdString();
}

// The text for failure messages, with control characters escaped.
std::string shown(const QString& text) {
    std::string out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c.unicode());
            out += buf;
        } else {
            out += QString(c).toStdString();
        }
    }
    return out;
}

template <typename Reader>
Outcome outcome_of(Reader&& read) {
    Outcome o;
    try {
        o.parts = read();
        o.kind = Outcome::Kind::Parsed;
    } catch (const ValidationError& e) {
        o.kind = Outcome::Kind::Validation;
        o.message = e.message + QStringLiteral(" | ") + e.details.value_or(QStringLiteral("<none>"));
    } catch (const terravant::core::ValueError& e) {
        o.kind = Outcome::Kind::Value;
        o.message = e.message();
    } catch (const std::exception& e) {
        o.kind = Outcome::Kind::Other;
        o.message = QString::fromUtf8(e.what());
    }
    return o;
}

Outcome by_regex(const QString& text) {
    return outcome_of([&] { return detail::parse_dms_regex(text); });
}

// Checks parse_dms, and the hand-written reader directly when it may take the text,
// against the regex reader. Returns the reference outcome.
Outcome expect_same(const QString& text) {
    // The regex reader's outcome is the reference. The public parse_dms must reproduce it for
    // every text, whichever reader it picks internally.
    const Outcome reference = by_regex(text);
    EXPECT_EQ(outcome_of([&] { return parse_dms(text); }), reference) << "text: " << shown(text);
    const QStringView trimmed = QStringView(text).trimmed();
    // The hand-written reader is called directly only on texts the predicate accepts, which are
    // ASCII plus the single-character marks. It gets the same trimmed view the predicate checked,
    // so any leading or trailing white space has already been removed.
    if (detail::dms_fast_path_applies(trimmed)) {
        EXPECT_EQ(outcome_of([&] { return detail::parse_dms_ascii(trimmed); }), reference)
            << "text: " << shown(text);
    }
    // Callers use the returned reference to check its kind, so a case cannot pass just because
    // both readers made the same mistake.
    return reference;
}

}  // namespace

// Quirks of the three patterns. The expected kind and letter pin down the reference
// itself, so the comparison cannot pass by both readers going wrong the same way.
TEST(DmsFastPath, TrickyTextsMatchTheRegexReader) {
    using K = Outcome::Kind;
    // Each case pins down the reference reader's result. direction and seconds are checked only
    // when kind is Parsed.
    struct Case {
        const char* text;  // UTF-8
        K kind;
        const char* direction;  // for Parsed
        double seconds;         // for Parsed
    };
    // Each group varies one pattern rule: the seconds marks against a trailing "s", white space
    // between groups, hemisphere words, comma decimals, numbers with several points, Unicode
    // marks, text after the hemisphere, and non-ASCII white space and digits.
    const std::vector<Case> cases = {
        {"19°25'57.36\"N", K::Parsed, "N", 57.36},
        {"19°25'57.36s", K::Validation, "", 0},  // "s" closes the seconds: no hemisphere left
        {"19°25'57.36sN", K::Parsed, "N", 57.36},
        {"19°25'57.36s x", K::Validation, "", 0},
        {"19°25'57.36\" x", K::Validation, "", 0},
        {"19°25'57.36 s", K::Parsed, "S", 57.36},
        {"19°25'57.36\"\"N", K::Validation, "", 0},
        {"19°25'57.36ss", K::Parsed, "S", 57.36},
        {"19°25'57.36sur", K::Parsed, "S", 57.36},
        {"19°25'57.36ssur", K::Parsed, "S", 57.36},
        {"19°25'57.36s sur", K::Parsed, "S", 57.36},
        {"19°25'57.36s ur", K::Validation, "", 0},
        {"19°25'57.36S", K::Parsed, "S", 57.36},
        {"19d25m57.36sN", K::Parsed, "N", 57.36},
        {"19d 25m 57.36s", K::Validation, "", 0},
        {"19d 25m 57.36s N", K::Parsed, "N", 57.36},
        {"19 25 57.36 N", K::Parsed, "N", 57.36},
        {"19 25 57.36N", K::Parsed, "N", 57.36},
        {"19 25 57.36s", K::Validation, "", 0},
        {"19 25 57.36S", K::Parsed, "S", 57.36},
        {"19 25 57.36 sur", K::Parsed, "S", 57.36},
        {"19 25 57.36oeste", K::Parsed, "W", 57.36},
        {"19 25 57.36 n", K::Parsed, "N", 57.36},
        {"19\t25\t57.36\tw", K::Parsed, "W", 57.36},
        {"19 \t 25\n\r57.36 \v\f e", K::Parsed, "E", 57.36},
        {"19°25'N", K::Parsed, "N", 0.0},
        {"19°25'Norte", K::Parsed, "N", 0.0},
        {"19d 25m N", K::Parsed, "N", 0.0},
        {"19°25' 57.36 \"N", K::Validation, "", 0},  // quote after white space is no mark
        {"19° 25' 57.36\" N", K::Parsed, "N", 57.36},
        {"19°25'57,36\"N", K::Parsed, "N", 57.36},
        {"19 25 57,36 N", K::Parsed, "N", 57.36},
        {"19°25'57.3.6\"N", K::Value, "", 0},  // several points: number conversion fails
        {"19°25'57,3.6\"N", K::Value, "", 0},
        {"19 25 57.3.6 N", K::Value, "", 0},
        {"19 25 . N", K::Value, "", 0},
        {"19 25 , N", K::Value, "", 0},
        {"19°25'.\"N", K::Value, "", 0},
        {"19º25′57.36″O", K::Parsed, "W", 57.36},
        {"19˚25’57.36”n", K::Parsed, "N", 57.36},
        {"19°25'57.36''S", K::Parsed, "S", 57.36},
        {"19°25'57.36'''S", K::Validation, "", 0},
        {"19°25'57.36'S", K::Validation, "", 0},
        {"19°25'57.36\"Nxyz", K::Validation, "", 0},  // nothing may follow the hemisphere
        {"19 25 57.36 N xyz", K::Validation, "", 0},
        {"19°25'57.36\"N 99°07'59.52\"W", K::Validation, "", 0},
        {"19°25'57.36\"No", K::Validation, "", 0},
        {"  \t19°25'57.36\"N \n", K::Parsed, "N", 57.36},
        {"x19°25'57.36\"N", K::Validation, "", 0},
        {"-19°25'57.36\"N", K::Validation, "", 0},
        {"19°25.5'N", K::Validation, "", 0},
        {"19°25'", K::Validation, "", 0},
        {"19°25'x", K::Validation, "", 0},
        {"19°'N", K::Validation, "", 0},
        {"19 25 N", K::Validation, "", 0},
        {"19 25 57 ", K::Validation, "", 0},
        {"19", K::Validation, "", 0},
        {"", K::Validation, "", 0},
        {"   ", K::Validation, "", 0},
        {"N", K::Validation, "", 0},
        {"s", K::Validation, "", 0},
        {"°", K::Validation, "", 0},
        {"0°0'0\"S", K::Parsed, "S", 0.0},
        {"007°08'09.50\"E", K::Parsed, "E", 9.5},
        {"19°25'57.36\"\xef\xbc\xae", K::Validation, "", 0},  // full-width N
        {"19\xc2\xa0" "25\xc2\xa0" "57.36\xc2\xa0N", K::Parsed, "N", 57.36},  // no-break spaces
        {"19\xc2\xa0" "25\xc2\xa0" "57,36\xc2\xa0O", K::Parsed, "W", 57.36},
        {"19°25'57.36\"N\xc2\xa0x", K::Validation, "", 0},
        {"19\xe2\x80\x83" "25 57.36 N", K::Parsed, "N", 57.36},               // em space
        {"\xe3\x80\x80" "19°25'N\xc2\x85", K::Parsed, "N", 0.0},              // ideographic space, NEL
        {"19\xd9\xa0°25'N", K::Validation, "", 0},                            // Arabic-Indic digit
        {"19 25 57.36 \xc5\xbf", K::Validation, "", 0},                       // long s is no S
    };
    for (const Case& c : cases) {
        // The literals are UTF-8 bytes, so they are decoded first. Otherwise "°" and the other
        // marks would arrive as two or three separate code units.
        const QString text = QString::fromUtf8(c.text);
        // The escaped text is attached to every failure in this iteration, so a tab shows as \x09
        // and a newline as \x0a.
        SCOPED_TRACE(shown(text));
        const Outcome reference = expect_same(text);
        // ASSERT_EQ returns from the whole test function, so the first wrong reference kind ends
        // the run instead of going on to check fields that mean nothing for that kind.
        ASSERT_EQ(reference.kind, c.kind);
        if (c.kind == K::Parsed) {
            // The reference reports a normalized capital letter, not what was typed. For example,
            // "sur" and "s" give "S", "oeste" and "O" give "W", and "n" gives "N".
            EXPECT_EQ(reference.parts.direction, QString::fromLatin1(c.direction));
            // EXPECT_DOUBLE_EQ allows a few ULPs of difference, so "57,36" is expected to give the
            // same seconds value as "57.36".
            EXPECT_DOUBLE_EQ(reference.parts.seconds, c.seconds);
        }
    }
}

// Degrees or minutes too long for a finite double fail as numbers, in group order.
TEST(DmsFastPath, OverlongGroupsFailLikeTheRegexReader) {
    // A group of 400 nines is far larger than the largest finite double, which has 309 integer
    // digits. Converting it therefore fails as a number, not as a format error.
    const QString huge(400, QLatin1Char('9'));
    // Each text puts an overlong value in a different group. In the fourth text, both the degrees
    // and the minutes are too large and the seconds "1.2.3" are invalid too, so the readers must
    // report the first group in order, with the same message. The fifth text has 200 ones in the
    // seconds, which is still finite, so it parses.
    const QString texts[] = {
        huge + QStringLiteral("°25'57.36\"N"),
        QStringLiteral("19°") + huge + QStringLiteral("'N"),
        QStringLiteral("19 25 ") + huge + QStringLiteral(" N"),
        huge + QStringLiteral(" ") + huge + QStringLiteral(" 1.2.3 N"),
        QStringLiteral("19°25'") + QString(200, QLatin1Char('1')) + QStringLiteral(".5\"N"),
    };
    for (const QString& text : texts) {
        // Only the first 40 characters are traced, so failure output does not repeat 400 digits.
        SCOPED_TRACE(text.left(40).toStdString());
        expect_same(text);
    }
    // These two checks pin down the reference itself. An overlong degree group is a ValueError,
    // and a 200-digit seconds value still parses.
    EXPECT_EQ(by_regex(texts[0]).kind, Outcome::Kind::Value);
    EXPECT_EQ(by_regex(texts[4]).kind, Outcome::Kind::Parsed);
}

// Which texts the hand-written reader takes: ASCII and the marks only.
TEST(DmsFastPath, FastPathTakesAsciiAndDegreeSignOnly) {
    // applies is the value expected from dms_fast_path_applies.
    struct Case {
        const char* text;
        bool applies;
    };
    // The empty string is accepted. The cases also show that the Unicode degree, prime and quote
    // marks are accepted because each is one code unit. No-break space, em space and the triple
    // prime send the text to the regexes.
    const std::vector<Case> cases = {
        {"19°25'57.36\"N", true},
        {"19 25 57.36 N\t\v\f\r\n", true},
        {"", true},
        {"19º25′57.36″O", true},  // the other marks are single characters too
        {"19˚25’57.36”N", true},
        {"19\xc2\xa0" "25 57.36 N", false},  // no-break space
        {"19°25'57.36\"N\xe2\x80\x83", false},
        {"19\xe2\x80\xb4" "25", false},  // triple prime
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::dms_fast_path_applies(QString::fromUtf8(c.text)), c.applies) << c.text;
}

// Random texts over the patterns' alphabet, with a fixed seed. Half are free strings,
// half follow the DMS layout with each slot drawn from right and wrong choices, so that
// matches, format failures and number failures all occur often.
TEST(DmsFastPath, RandomTextsMatchTheRegexReader) {
    // The seed is fixed, so every run produces the same 300000 texts and any failure can be
    // reproduced.
    std::mt19937_64 rng(0x5EED'D35ULL);
    // pick(n) returns a value in [0, n) by taking the 64-bit draw modulo n, so n must be positive.
    // With 64-bit draws the modulo bias is negligible.
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    // The alphabet holds every digit class, separator, mark and hemisphere letter the patterns
    // react to, plus letters that only partly spell hemisphere words. Free strings built from it
    // come close to valid texts.
    const std::vector<QString> alphabet = {
        QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("9"), QStringLiteral("."),
        QString(QChar(0x00B0)), QStringLiteral("d"), QStringLiteral("'"), QStringLiteral("m"),
        QStringLiteral("\""), QStringLiteral("s"), QStringLiteral(" "), QStringLiteral("\t"),
        QStringLiteral("\n"), QStringLiteral("\v"), QStringLiteral("\f"), QStringLiteral("\r"),
        QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("E"), QStringLiteral("W"),
        QStringLiteral("n"), QStringLiteral("e"), QStringLiteral("w"), QStringLiteral("x"),
        QStringLiteral(","), QStringLiteral("O"), QStringLiteral("o"), QStringLiteral("r"),
        QStringLiteral("u"), QStringLiteral("t"), QString(QChar(0x00BA)), QString(QChar(0x02DA)),
        QString(QChar(0x2032)), QString(QChar(0x2019)), QString(QChar(0x2033)), QString(QChar(0x201D)),
        QString(QChar(0x1F)),  // ASCII control, not white space for either reader
    };
    // Rare characters outside the fast path's range; those texts must take the regexes.
    const std::vector<QString> exotic = {QString(QChar(0x00A0)), QString(QChar(0x2003)), QString(QChar(0x0085)),
                                         QString(QChar(0x017F)), QString(QChar(0x0660))};
    // About one character in 200 is drawn from the exotic set. These texts fail the fast-path
    // check, which keeps the slow-path counter above zero.
    const auto any_char = [&] {
        if (pick(200) == 0) return exotic[pick(static_cast<int>(exotic.size()))];
        return alphabet[pick(static_cast<int>(alphabet.size()))];
    };
    // Most groups get 1 to 3 digits. When pick(8) returns 0 (a 1-in-8 chance), the group gets 0 to
    // 2 digits. For example, pick(3)=0 together with pick(8)=0 gives an empty group, which
    // produces a format failure.
    const auto digits = [&] {
        QString s;
        for (int k = pick(3) + (pick(8) == 0 ? 0 : 1); k > 0; --k) s += QChar(u'0' + pick(10));
        return s;
    };
    // Produces 0 to 3 white-space characters. A plain space fills three of the eight slots, so it
    // is the most frequent, and all six ASCII white-space kinds appear.
    const auto spaces = [&] {
        static const char16_t ws[] = {u' ', u' ', u' ', u'\t', u'\n', u'\v', u'\f', u'\r'};
        QString s;
        for (int k = pick(4); k > 0; --k) s += QChar(ws[pick(8)]);
        return s;
    };
    // Produces 0 to 5 characters, each a point or a comma with probability 1/12 and a digit
    // otherwise. A value with two separators, such as "3.5,1", leads to a number failure.
    const auto seconds = [&] {
        QString s;
        for (int k = pick(6); k > 0; --k) {
            const int kind = pick(12);
            s += kind == 0 ? QChar(u'.') : kind == 1 ? QChar(u',') : QChar(u'0' + pick(10));
        }
        return s;
    };
    // Chooses one literal uniformly and decodes it from UTF-8. Repeating an entry, such as "°" or
    // "d" for the degree slot, gives it more weight.
    const auto one_of = [&](std::initializer_list<const char*> choices) {
        const int i = pick(static_cast<int>(choices.size()));
        return QString::fromUtf8(choices.begin()[i]);
    };

    int parsed = 0, format_failures = 0, number_failures = 0, slow_path = 0;
    constexpr int kTexts = 300000;
    for (int i = 0; i < kTexts; ++i) {
        QString text;
        // Half the texts are free strings of 0 to 15 characters. The other half are built slot by
        // slot: degrees, a mark, minutes, a mark, seconds, a seconds mark and a hemisphere, with
        // white space between slots.
        if (pick(2) == 0) {
            for (int k = pick(16); k > 0; --k) text += any_char();
        } else {
            text += spaces();
            text += digits();
            // In one text out of three, white space takes the place of the degree mark, which
            // produces the all-space layout "19 25 57.36 N".
            text += pick(3) == 0 ? spaces() : one_of({"°", "d", "°", "º", "˚", "d", "x", "'"});
            text += spaces();
            text += digits();
            text += pick(3) == 0 ? spaces() : one_of({"'", "m", "'", "′", "’", "m", "\"", "°"});
            text += spaces();
            text += seconds();
            text += one_of({"", "\"", "s", "\"", "″", "”", "''", "'", "ss", "S"});
            text += spaces();
            // Besides the correct letters, the list contains full words, prefixes like "nort" and
            // "sud", wrong characters, and "s s", which tests the ambiguity between a seconds mark
            // and the south letter.
            text += one_of({"N", "S", "E", "W", "O", "n", "s", "e", "w", "o", "", "x", "\"", ".", "Norte", "sur",
                            "SOUTH", "Oeste", "este", "West", "nort", "sud", "s s"});
            // One text in three gets two random characters appended, testing the rule that nothing
            // may follow the hemisphere.
            if (pick(3) == 0) {
                text += any_char();
                text += any_char();
            }
            // One text in 40 gets a random character inserted at any position, including the end,
            // since the index may equal the size.
            if (pick(40) == 0) text.insert(pick(static_cast<int>(text.size()) + 1), any_char());
        }
        // This uses the same trimmed form that expect_same gives the predicate, so slow_path
        // counts exactly the texts that go to the regexes.
        if (!detail::dms_fast_path_applies(QStringView(text).trimmed())) ++slow_path;
        const Outcome reference = expect_same(text);
        // HasFailure stops the loop at the first mismatch, so a broken reader produces one report
        // instead of up to 300000. That report shows the escaped text.
        if (::testing::Test::HasFailure()) FAIL() << "first differing text: " << shown(text);
        switch (reference.kind) {
        case Outcome::Kind::Parsed: ++parsed; break;
        case Outcome::Kind::Validation: ++format_failures; break;
        case Outcome::Kind::Value: ++number_failures; break;
        // Any other kind of exception counts toward no threshold.
        case Outcome::Kind::Other: break;
        }
    }
    // The generator must reach every outcome, or the comparison proves little.
    EXPECT_GT(parsed, kTexts / 50);
    EXPECT_GT(format_failures, kTexts / 50);
    EXPECT_GT(number_failures, kTexts / 500);
    // At least one text must have gone through the regexes because of an exotic character.
    EXPECT_GT(slow_path, 0);
}
