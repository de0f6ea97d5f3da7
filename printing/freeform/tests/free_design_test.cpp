// The stored text of a free design: read defaults, the writer's key order and rounding, the worked example
// as a golden text, and stored texts that are damaged, too large or hostile.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "printing/freeform/free_design.h"

namespace tesvar {
namespace {

// Reading has to cope with numbers stored as text, a boolean stored as text, a list entry that is
// no object, and missing keys such as h and size. The mixed-up input is also one of the texts on
// which the two readers are compared.
constexpr const char* kExampleIn =
    R"({"height":"130","elements":[{"kind":"field","x":10.125,"y":5,"w":"40","field":"doc_no","bold":"true"},7]})";
// Key order, number spelling and the absence of table and barcode keys are all part of the
// expected bytes, so a change to the writer shows up here. The mutation tests below start from
// this text too, since it is valid and names every common key.
constexpr const char* kExampleOut =
    R"({"v":1,"height":130,"elements":[{"kind":"field","x":10.13,"y":5,"w":40,"h":10,"stroke":0,"strokeColor":"#000000",)"
    R"("dash":"solid","fill":"","radius":0,"text":"","field":"doc_no","font":"","size":10,"bold":false,"italic":false,)"
    R"("color":"#000000","align":"start","valign":"center","wrap":false,"pages":"all"}]})";

TEST(FreeDesignFormat, TheWorkedExampleReadsAndWritesByteForByte) {
    const std::optional<FreeDesign> d = parseFreeDesign(kExampleIn);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->height, 130);
    ASSERT_EQ(d->elements.size(), 1u);  // the 7 is skipped
    const DesignElement& e = d->elements[0];
    EXPECT_EQ(e.kind, FreeKind::field);
    // Reading keeps the full value; rounding to two decimals belongs to writing, where the same
    // 10.125 becomes 10.13.
    EXPECT_EQ(e.x, 10.125);
    EXPECT_EQ(e.w, 40);
    // The input has no h, so this is the read default.
    EXPECT_EQ(e.h, 10);
    EXPECT_EQ(e.field, "doc_no");
    EXPECT_FALSE(e.bold);  // the text "true" is no boolean
    EXPECT_FALSE(e.wrap);
    EXPECT_EQ(e.stroke, 0);
    EXPECT_EQ(freeDesignToJson(*d), kExampleOut);
    // Written text reads back to itself.
    EXPECT_EQ(freeDesignToJson(*parseFreeDesign(kExampleOut)), kExampleOut);
}

TEST(FreeDesignFormat, EdgeCasesOfReading) {
    struct Case {
        const char* text;
        bool design;
        std::size_t elements;
    };
    // A missing or null elements list gives an empty design, while a list of the wrong type
    // refuses the text. A columns value of 5 refuses the whole design, not just its element. In
    // [1,"x",{}] the two non-objects are dropped and the empty object becomes an element made of
    // defaults, hence one element.
    for (const Case& c : {Case{"   ", false, 0}, Case{"null", false, 0}, Case{"[]", false, 0}, Case{"42", false, 0},
                          Case{R"({"elements":{}})", false, 0}, Case{R"({"elements":[{"columns":5}]})", false, 0},
                          Case{R"({"elements":[1,"x",{}]})", true, 1}, Case{"{}", true, 0},
                          Case{R"({"elements":null})", true, 0}, Case{"{bad json", false, 0}}) {
        const std::optional<FreeDesign> d = parseFreeDesign(c.text);
        EXPECT_EQ(d.has_value(), c.design) << c.text;
        if (d) EXPECT_EQ(d->elements.size(), c.elements) << c.text;
    }
    const FreeDesign empty = *parseFreeDesign("{}");
    EXPECT_EQ(empty.height, 120);
    // The element is copied out because the parsed design is a temporary that dies at the end of
    // this statement; a reference to it would dangle.
    const DesignElement box = parseFreeDesign(R"({"elements":[1,"x",{}]})")->elements.at(0);
    EXPECT_EQ(box.kind, FreeKind::box);
    EXPECT_EQ(box.x, 10);
    EXPECT_EQ(box.y, 10);
    EXPECT_EQ(box.w, 40);
    EXPECT_EQ(box.h, 10);
    EXPECT_EQ(box.stroke, 0);

    // Reading and creating have different defaults. A stored text without wrap reads as false and
    // a stored hline without stroke as 0, whereas initDesignElement gives a new text wrap and a
    // new hline a stroke of 0.3. Sharing one set of defaults would change how designs with missing
    // keys read.
    const DesignElement readText = designElementFromJson(nlohmann::ordered_json::parse(R"({"kind":"text"})"));
    EXPECT_FALSE(readText.wrap);
    EXPECT_EQ(readText.stroke, 0);
    EXPECT_TRUE(initDesignElement(FreeKind::text, 10, 5).wrap);
    EXPECT_EQ(initDesignElement(FreeKind::hline, 10, 0).stroke, 0.3);
    EXPECT_EQ(designElementFromJson(nlohmann::ordered_json::parse(R"({"kind":"hline"})")).stroke, 0);
    // An unknown kind falls back to box instead of damaging the design.
    EXPECT_EQ(designElementFromJson(nlohmann::ordered_json::parse(R"({"kind":"circle"})")).kind, FreeKind::box);

    // With no key the column becomes "name", and a null title counts as missing, so the title is
    // looked up from that key. A key outside the catalogue, such as "colour" below, serves as its
    // own title.
    const DesignColumn nullTitle = designColumnFromJson(nlohmann::ordered_json::parse(R"({"title":null})"));
    EXPECT_EQ(nullTitle.key, "name");
    EXPECT_EQ(nullTitle.title, "الصنف");
    EXPECT_EQ(nullTitle.w, 20);
    EXPECT_EQ(designColumnFromJson(nlohmann::ordered_json::parse(R"({"key":"colour"})")).title, "colour");
}

TEST(FreeDesignFormat, NumbersAreFiniteOrTheirDefault) {
    using nlohmann::ordered_json;
    struct Case {
        ordered_json value;
        double expected;
    };
    // Text counts as a number when all of it, apart from surrounding spaces, is one: " 7 " gives 7
    // but "12abc" gives the default. Booleans, null and arrays are not converted. No case holds -1
    // as its value, so a result of -1 shows that the default was taken.
    const std::vector<Case> cases = {
        {ordered_json(12.5), 12.5},  {ordered_json("12.5"), 12.5}, {ordered_json(" 7 "), 7},
        {ordered_json("abc"), -1},   {ordered_json("nan"), -1},    {ordered_json("inf"), -1},
        {ordered_json("1e999"), -1}, {ordered_json(nullptr), -1},  {ordered_json::array({1}), -1},
        {ordered_json(true), -1},    {ordered_json("12abc"), -1},  {ordered_json(3), 3},
    };
    for (const Case& c : cases) EXPECT_EQ(numberOrDefault(c.value, -1), c.expected) << c.value.dump();
    // A literal beyond double range reads as the default too.
    const FreeDesign d = *parseFreeDesign(R"({"elements":[{"x":1e999,"y":"inf","size":"nan"}]})");
    EXPECT_EQ(d.elements[0].x, 10);
    EXPECT_EQ(d.elements[0].y, 10);
    EXPECT_EQ(d.elements[0].size, 10);
}

TEST(FreeDesignFormat, ReadValuesAreClampedToSaneRanges) {
    const FreeDesign d = *parseFreeDesign(
        R"({"height":1e300,"elements":[{"kind":"table","x":-99999,"y":99999,"w":1e9,"h":-1e9,"stroke":900,"radius":-3,)"
        R"("size":0.01,"rowH":5000,"headH":-2,"gridH":70,"gridV":-1,"columns":[{"w":1e12}]},{"size":9000}]})");
    const DesignElement& t = d.elements[0];
    EXPECT_EQ(d.height, 10000);
    EXPECT_EQ(t.x, -10000);
    EXPECT_EQ(t.y, 10000);
    EXPECT_EQ(t.w, 10000);
    // The lower bound for h is -10000 and not 0, so a negative height survives reading and code
    // that uses the element must expect one. Stroke, radius, headH and gridV do stop at 0.
    EXPECT_EQ(t.h, -10000);
    EXPECT_EQ(t.stroke, 50);
    EXPECT_EQ(t.radius, 0);
    EXPECT_EQ(t.size, 0.5);
    EXPECT_EQ(t.rowH, 1000);
    EXPECT_EQ(t.headH, 0);
    EXPECT_EQ(t.gridH, 50);
    EXPECT_EQ(t.gridV, 0);
    EXPECT_EQ(t.columns.at(0).w, 10000);
    EXPECT_EQ(d.elements[1].size, 400);
}

TEST(FreeDesignFormat, WritingRoundsPositionsHalfAwayFromZeroAndKeepsTheRest) {
    struct Case {
        double in;
        const char* out;
    };
    // 10.125 and -0.125 are exact in binary, so they are true halfway cases. Rounding half to even
    // would give 10.12, and adding a half and taking the floor would turn -0.125 into -0.12.
    for (const Case& c : {Case{10.125, "10.13"}, Case{10.124, "10.12"}, Case{-0.125, "-0.13"}, Case{0, "0"}}) {
        DesignElement e = initDesignElement(FreeKind::box, 40, 10);
        e.x = c.in;
        // The dumped text is compared, not the number: nlohmann prints a floating-point zero as
        // "0.0", so the expected "0" also requires whole values to be written without a fraction.
        EXPECT_EQ(designElementToJson(e)["x"].dump(), c.out) << c.in;
    }
    DesignElement t = initDesignElement(FreeKind::table, 40.555, 10);
    t.size = 9.125;
    t.stroke = 0.333;
    t.columns = {initDesignColumn("qty", 16.125)};
    const nlohmann::ordered_json j = designElementToJson(t);
    EXPECT_EQ(j["w"].get<double>(), 40.56);
    // Two-decimal rounding covers the element's position and size on the page; font size, stroke
    // and column widths keep their full precision.
    EXPECT_EQ(j["size"].get<double>(), 9.125);
    EXPECT_EQ(j["stroke"].get<double>(), 0.333);
    EXPECT_EQ(j["columns"][0]["w"].get<double>(), 16.125);
    // ordered_json keeps insertion order, so walking the object yields the keys as the writer
    // added them. Comparing lists catches a moved key that a lookup by name would miss.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    const std::vector<std::string> order = {"kind", "x", "y", "w", "h", "stroke", "strokeColor", "dash", "fill", "radius",
                                            "text", "field", "font", "size", "bold", "italic", "color", "align", "valign",
                                            "wrap", "pages", "rowH", "headH", "headFill", "gridH", "gridV", "columns"};
    EXPECT_EQ(keys, order);
    std::vector<std::string> columnKeys;
    for (auto it = j["columns"][0].begin(); it != j["columns"][0].end(); ++it) columnKeys.push_back(it.key());
    EXPECT_EQ(columnKeys, (std::vector<std::string>{"key", "title", "w", "align", "wrap"}));
    // On an object, back() is the value of the last key, so this checks that a barcode's code
    // comes after all the common keys.
    EXPECT_EQ(designElementToJson(initDesignElement(FreeKind::barcode, 40, 10)).back(), "code128");
}

TEST(FreeDesignFormat, ARoundTripKeepsTheDesignButTheRoundingAndTheKindOnlyKeys) {
    DesignElement text = initDesignElement(FreeKind::text, 30.004, 8);
    text.text = "مرحبا";
    text.columns = {initDesignColumn("qty", 5)};  // only tables keep columns
    text.code = "qr";                             // only barcodes keep a code
    DesignElement table = initDesignElement(FreeKind::table, 190, 146);
    table.columns = {initDesignColumn("name", 70, std::nullopt, "start"), initDesignColumn("qty", 16)};
    DesignElement code = initDesignElement(FreeKind::barcode, 42, 10);
    code.code = "ean13";
    const FreeDesign d = initFreeDesign({text, table, code}, 128);
    const FreeDesign back = *parseFreeDesign(freeDesignToJson(d));
    // The copy is changed in three places: 30.004 comes back as 30, the text's columns are gone
    // and its code is the default again. Everything else must survive the trip, including the
    // Arabic text, the table's columns and the barcode's "ean13".
    FreeDesign expected = d;
    expected.elements[0].w = 30;
    expected.elements[0].columns.clear();
    expected.elements[0].code = "code128";
    EXPECT_EQ(back, expected);
}

TEST(FreeDesignFormat, DamagedOrTooLargeTextsGiveNoDesignAndSaySo) {
    const std::string element = R"({"kind":"box"})";
    std::string many = R"({"elements":[)";
    // The loop runs to 2001 here and to 2000 below, so the element limit is tested on both sides.
    for (int i = 0; i < 2001; ++i) many += (i ? "," : "") + element;
    many += "]}";
    std::string fine = R"({"elements":[)";
    for (int i = 0; i < 2000; ++i) fine += (i ? "," : "") + element;
    fine += "]}";
    std::string columns33 = R"({"elements":[{"kind":"table","columns":[)";
    // The explicit std::string is needed because two string literals cannot be joined with +;
    // above, element is already a string.
    for (int i = 0; i < 33; ++i) columns33 += std::string(i ? "," : "") + "{}";
    columns33 += "]}]}";
    const std::string longText = R"({"elements":[{"kind":"text","text":")" + std::string(4001, 'a') + R"("}]})";
    std::string arabic4000;
    for (int i = 0; i < 4000; ++i) arabic4000 += "ب";  // 4 000 characters, 8 000 bytes: within the limit
    const std::string arabicText = R"({"elements":[{"kind":"text","text":")" + arabic4000 + R"("}]})";
    // The padding alone is as long as the limit, so the surrounding JSON pushes the text over it.
    // Its key is unknown and its list empty, which shows that the limit applies to the whole text
    // and not to what would be kept.
    const std::string huge = R"({"elements":[],"pad":")" + std::string(kMaxFreeDesignBytes, ' ') + R"("})";
    // The levels are the root, the elements list, the element, the columns list, the column, and
    // the two nested arrays. Depth counts under an unknown key as well, although its value is
    // ignored.
    const std::string deep7 = R"({"elements":[{"columns":[{"x":[[1]]}]}]})";  // seven levels
    const std::string deep6 = R"({"elements":[{"columns":[{"x":[1]}]}]})";    // six levels

    struct Case {
        std::string name;
        std::string text;
        bool design;
        bool damaged;
    };
    // A blank text is neither a design nor damaged, which keeps "nothing stored" apart from
    // "stored but unusable". parseFreeDesign cannot tell the two apart, so these cases go through
    // readFreeDesign.
    const std::vector<Case> cases = {
        {"empty", "  ", false, false},
        {"bad json", "{", false, true},
        {"not an object", "[1]", false, true},
        {"2001 elements", many, false, true},
        {"2000 elements", fine, true, false},
        {"33 columns", columns33, false, true},
        {"4001 characters", longText, false, true},
        {"4000 Arabic characters", arabicText, true, false},
        {"over 1 MiB", huge, false, true},
        {"seven levels", deep7, false, true},
        {"six levels", deep6, true, false},
    };
    for (const Case& c : cases) {
        const FreeDesignRead r = readFreeDesign(c.text);
        EXPECT_EQ(r.design.has_value(), c.design) << c.name;
        EXPECT_EQ(r.damaged, c.damaged) << c.name;
    }
}

// The event reader and the tree reader agree on every text: hand-made odd ones and seeded mutations.
TEST(FreeDesignFormat, TheEventReaderReadsWhatTheTreeReads) {
    // Repeated keys, wrong types and nested values under known or unknown keys are where a reader
    // working event by event can drift from one that looks at the finished tree. The last entry is
    // a single number of 2000 digits, beyond the range of a double, not a list of 2000 entries.
    std::vector<std::string> texts = {
        kExampleIn, kExampleOut, "{}", "[]", "42", "null", R"({"elements":{}})", R"({"elements":[1,"x",{}]})",
        R"({"elements":[{"kind":"text","text":["a",1]}]})", R"({"elements":[{"x":{"y":1}}]})",
        R"({"elements":[],"elements":[{}]})", R"({"elements":[{}],"elements":null})", R"({"height":5,"height":"7"})",
        R"({"height":[1]})", R"({"elements":[{"columns":[{},{"title":null,"w":"3"},7,[1]],"columns":[]}]})",
        R"({"elements":[{"columns":null}]})", R"({"elements":[{"columns":{}}]})", R"({"elements":[{"kind":"table","columns":[{"key":{}}]}]})",
        R"({"other":{"a":[1,{"b":2}]},"elements":[{"unknown":[{"x":1}],"x":"12.5","kind":5}]})",
        R"({"elements":[{"x":"7","x":9}]})", R"({"elements":[{"text":")" + std::string(4001, 'a') + R"("}]})",
        R"({"elements":[{"x":")" + std::string(5000, '1') + R"("}]})",
        R"({"elements":[[1],[2],{"kind":"qr"}]})", R"({"elements":[)" + std::string(2000, '1').replace(0, 0, "") + "]}",
    };
    // One object and 2000 bare numbers make 2001 entries, so the readers must agree on whether
    // skipped entries count towards the element limit.
    std::string entries2001 = R"({"elements":[{})";
    for (int i = 0; i < 2000; ++i) entries2001 += ",1";
    texts.push_back(entries2001 + "]}");
    // The standard fixes the output of mt19937 for a given seed, and taking remainders instead of
    // using a library distribution keeps the mutations the same on every platform.
    std::mt19937 random(4747);
    // The characters can spell JSON punctuation, numbers, escapes and the words true, false and
    // null, so edits tend to hit the grammar rather than just garble text.
    const std::string alphabet = "{}[],:\"0123456789.-eE+ ntrufalsx\\";
    for (int round = 0; round < 1500; ++round) {
        std::string s = kExampleOut;
        for (int k = 0, edits = 1 + static_cast<int>(random() % 6); k < edits; ++k) {
            // The position may equal the length, which lets an insertion append at the end. The
            // added 1 also keeps the divisor above zero.
            const std::size_t at = random() % (s.size() + 1);
            if (random() % 2) s.insert(at, 1, alphabet[random() % alphabet.size()]);
            else if (at < s.size()) s.erase(at, 1);
        }
        texts.push_back(s);
    }
    for (const std::string& t : texts) {
        const FreeDesignRead fast = readFreeDesign(t), tree = readFreeDesignTree(t);
        // The designs are compared as a whole, and a text refused by one reader must be refused by
        // the other. The message is cut to 200 characters because some texts run to thousands.
        EXPECT_EQ(fast.design, tree.design) << t.substr(0, 200);
        EXPECT_EQ(fast.damaged, tree.damaged) << t.substr(0, 200);
    }
}

TEST(FreeDesignFormat, MutatedStoredTextsNeverThrow) {
    std::mt19937 random(47);  // fixed seed: the same mutations every run
    const std::string golden = kExampleOut;
    const std::string alphabet = "{}[],:\"0123456789.-eE+ ntrufalsx\\";
    for (int round = 0; round < 2000; ++round) {
        std::string s = golden;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < edits; ++k) {
            const std::size_t at = random() % (s.size() + 1);
            switch (random() % 3) {
                case 0: s.insert(at, 1, alphabet[random() % alphabet.size()]); break;
                case 1:
                    if (at < s.size()) s.erase(at, 1);
                    break;
                default:
                    // The check matters here: at may equal the length, and writing another
                    // character over the string's terminator is undefined behaviour.
                    if (at < s.size()) s[at] = alphabet[random() % alphabet.size()];
            }
        }
        EXPECT_NO_THROW({
            const FreeDesignRead r = readFreeDesign(s);
            if (r.design)
                for (const DesignElement& e : r.design->elements) {
                    // A mutated text that still reads as a design must hold the reader's promises
                    // too: finite numbers, and the same bounds as in the clamping test.
                    EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.w) && std::isfinite(e.h));
                    EXPECT_LE(std::abs(e.x), 10000);
                    EXPECT_GE(e.size, 0.5);
                    EXPECT_LE(e.size, 400);
                }
        }) << s;
    }
}

TEST(FreeDesignFormat, TheDirectWriterWritesWhatTheTreeWrites) {
    DesignElement t = initDesignElement(FreeKind::table, 190.005, 146);
    // These widths probe number output: 190.005 has to be rounded, 31.740000000000002 needs 17
    // digits to survive, and 1e-7 is far below the two decimals kept for positions. The quote in
    // the key has to be escaped.
    t.columns = {initDesignColumn("name", 31.740000000000002, std::nullopt, "start"), initDesignColumn("x\"y", 1e-7)};
    DesignElement odd = initDesignElement(FreeKind::text, -0.0, 1e21);
    odd.text = "سطر\nثانٍ\t\"مقتبس\" \\ \x01 \x7F";
    // The three sequences are a lead byte without its continuation, an encoded surrogate and a
    // code point above U+10FFFF. nlohmann's dump throws on such bytes in its default strict mode,
    // so both writers need the same way of handling them.
    odd.font = std::string("bad \xC3\x28 \xED\xA0\x80 \xF4\x90\x80\x80 end");  // not UTF-8
    odd.size = 0.1 + 0.2;
    DesignElement code = initDesignElement(FreeKind::barcode, 42, 10);
    code.code = "ean13";
    const FreeDesign d = initFreeDesign({t, odd, code}, 128.5);
    EXPECT_EQ(freeDesignToJson(d), freeDesignToJsonTree(d));
    EXPECT_EQ(freeDesignToJson(*parseFreeDesign(kExampleIn)), freeDesignToJsonTree(*parseFreeDesign(kExampleIn)));
    // What it wrote reads back.
    EXPECT_TRUE(parseFreeDesign(freeDesignToJson(d)));
}

TEST(FreeDesignCatalogues, KeysTitlesAndLabels) {
    // The sizes are pinned, so adding or removing a catalogue entry means changing the number here
    // as well.
    EXPECT_EQ(documentFieldCatalogue().size(), 31u);
    EXPECT_EQ(labelFieldCatalogue().size(), 8u);
    EXPECT_EQ(columnCatalogue().size(), 11u);
    EXPECT_EQ(columnTitleFor("taxable"), "المبلغ الخاضع للضريبة");
    EXPECT_EQ(columnTitleFor("weight"), "weight");
    EXPECT_EQ(fieldLabelFor("price"), "السعر");  // the label list
    EXPECT_EQ(fieldLabelFor("company_name"), "اسم المنشأة");
    // A key in neither list comes back unchanged, so a caller gets a visible label instead of an
    // empty one.
    EXPECT_EQ(fieldLabelFor("nothing"), "nothing");
}

}  // namespace
}  // namespace tesvar
