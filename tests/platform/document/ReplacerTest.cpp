#include "DocumentFixtures.h"

#include "document/Document.h"
#include "document/Replacer.h"
#include "document/detail/MainPart.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace documenttest;

namespace {

// One body before and after replacing placeholders 1 to 50 with `values`
// (value k-1 for placeholder k; missing values are empty).
struct BodyCase
{
    const char *name;
    QByteArray body;
    QStringList values;
    QByteArray expected; // empty: the body stays as it was
};

void PrintTo(const BodyCase &c, std::ostream *out)
{
    *out << c.name;
}

const QByteArray P = "<w:p>";
const QByteArray EP = "</w:p>";

QByteArray run(const QByteArray &text, const QByteArray &properties = {})
{
    return "<w:r>" + (properties.isEmpty() ? QByteArray() : "<w:rPr>" + properties + "</w:rPr>")
        + "<w:t>" + text + "</w:t></w:r>";
}
// A run whose text was rewritten.
QByteArray edited(const QByteArray &text, const QByteArray &properties = {})
{
    return "<w:r>" + (properties.isEmpty() ? QByteArray() : "<w:rPr>" + properties + "</w:rPr>")
        + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

const BodyCase kBodies[] = {
    { "OneRun", P + run("姓名：第1处待替换。") + EP, { u"张三"_s },
        P + edited("姓名：张三。") + EP },
    { "SplitOverThreeRuns",
        P + run("前") + run("第2处", "<w:b/>") + run("待", "<w:i/>")
            + run("替换尾", "<w:color w:val=\"FF0000\"/>") + EP,
        { u"一"_s, u"值"_s },
        P + run("前") + edited("值", "<w:b/>") + edited("", "<w:i/>")
            + edited("尾", "<w:color w:val=\"FF0000\"/>") + EP },
    { "RepeatedAndLongerNumbers", P + run("第12处待替换第1处待替换第51处待替换第12处待替换") + EP,
        {}, P + edited("V12V1第51处待替换V12") + EP },
    { "OnePassValueLooksLikePlaceholder", P + run("第1处待替换|第2处待替换") + EP,
        { u"第2处待替换"_s, u"二"_s }, P + edited("第2处待替换|二") + EP },
    { "NestedTable",
        "<w:tbl><w:tr><w:tc>" + P + run("外") + EP + "<w:tbl><w:tr><w:tc>" + P
            + run("内第3处待替换") + EP + "</w:tc></w:tr></w:tbl>" + P + EP
            + "</w:tc></w:tr></w:tbl>",
        { {}, {}, u"深"_s },
        "<w:tbl><w:tr><w:tc>" + P + run("外") + EP + "<w:tbl><w:tr><w:tc>" + P + edited("内深") + EP
            + "</w:tc></w:tr></w:tbl>" + P + EP + "</w:tc></w:tr></w:tbl>" },
    { "HyperlinkAroundPlaceholder",
        P + "<w:hyperlink r:id=\"rId5\">" + run("第1处待替换", "<w:rStyle w:val=\"Hyperlink\"/>")
            + "</w:hyperlink>" + EP,
        { u"链"_s },
        P + "<w:hyperlink r:id=\"rId5\">" + edited("链", "<w:rStyle w:val=\"Hyperlink\"/>")
            + "</w:hyperlink>" + EP },
    { "PlaceholderRunsIntoHyperlink",
        P + run("第1处") + "<w:hyperlink r:id=\"rId5\">" + run("待替换链接") + "</w:hyperlink>"
            + EP,
        { u"值"_s },
        P + edited("值") + "<w:hyperlink r:id=\"rId5\">" + edited("链接") + "</w:hyperlink>" + EP },
    { "InlineContentControl",
        P + "<w:sdt><w:sdtPr><w:alias w:val=\"姓名\"/></w:sdtPr><w:sdtContent>" + run("第1处待替换")
            + "</w:sdtContent></w:sdt>" + EP,
        { u"李四"_s },
        P + "<w:sdt><w:sdtPr><w:alias w:val=\"姓名\"/></w:sdtPr><w:sdtContent>" + edited("李四")
            + "</w:sdtContent></w:sdt>" + EP },
    { "BlockContentControlBookmarksProofing",
        "<w:sdt><w:sdtContent>" + P + run("第1") + "<w:proofErr w:type=\"spellStart\"/>"
            + "<w:bookmarkStart w:id=\"0\" w:name=\"b\"/>" + run("处待替换")
            + "<w:bookmarkEnd w:id=\"0\"/>" + EP + "</w:sdtContent></w:sdt>",
        { u"V"_s },
        "<w:sdt><w:sdtContent>" + P + edited("V") + "<w:proofErr w:type=\"spellStart\"/>"
            + "<w:bookmarkStart w:id=\"0\" w:name=\"b\"/>" + edited("")
            + "<w:bookmarkEnd w:id=\"0\"/>" + EP + "</w:sdtContent></w:sdt>" },
    { "EscapedValue", P + run("第1处待替换") + EP, { u"A&B <c> \"d\" 'e'"_s },
        P + edited("A&amp;B &lt;c&gt; \"d\" 'e'") + EP },
    { "ControlCharactersDropped", P + run("第1处待替换") + EP,
        { u"a\u0001b\u000Bc\uFFFFd\u001Fe"_s }, P + edited("abcde") + EP },
    { "LineBreaksAndTabs", P + run("第1处待替换", "<w:b/>") + EP, { u"一\r\n二\n三\r四\t五"_s },
        P
            + edited("一</w:t><w:br/><w:t xml:space=\"preserve\">二</w:t><w:br/><w:t "
                     "xml:space=\"preserve\">三</w:t><w:br/><w:t "
                     "xml:space=\"preserve\">四</w:t><w:tab/><w:t xml:space=\"preserve\">五",
                "<w:b/>")
            + EP },
    { "TextBoxNotSearched",
        P + run("外第1处待替换")
            + "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wps:txbx>"
              "<w:txbxContent><w:p><w:r><w:t>框第1处待替换</w:t></w:r></w:p></w:txbxContent>"
              "</wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox>"
              "<w:txbxContent><w:p><w:r><w:t>框第1处待替换</w:t></w:r></w:p></w:txbxContent>"
              "</v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r>"
            + run("后第2处待替换") + EP,
        { u"一"_s, u"二"_s },
        P + edited("外一")
            + "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wps:txbx>"
              "<w:txbxContent><w:p><w:r><w:t>框第1处待替换</w:t></w:r></w:p></w:txbxContent>"
              "</wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox>"
              "<w:txbxContent><w:p><w:r><w:t>框第1处待替换</w:t></w:r></w:p></w:txbxContent>"
              "</v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r>"
            + edited("后二") + EP },
    { "TabInsideStopsMatch", P + "<w:r><w:t>第1处</w:t><w:tab/><w:t>待替换</w:t></w:r>" + EP,
        { u"V"_s }, {} },
    { "TabStopsInParagraphPropertiesDoNot",
        P + "<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>" + run("第1处")
            + run("待替换") + EP,
        { u"V"_s },
        P + "<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>" + edited("V")
            + edited("") + EP },
    { "PageBreakMarkInsideMatch",
        P + run("第1处") + "<w:r><w:lastRenderedPageBreak/><w:t>待替换</w:t></w:r>" + EP,
        { u"V"_s },
        P + edited("V") + "<w:r><w:lastRenderedPageBreak/><w:t xml:space=\"preserve\"></w:t></w:r>"
            + EP },
    { "DeletedTextAndFieldCodes",
        P + "<w:del><w:r><w:delText>第1处待替换</w:delText></w:r></w:del>"
            + "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
            + "<w:r><w:instrText> MERGEFIELD 第1处待替换 </w:instrText></w:r>" + EP,
        { u"V"_s }, {} },
    { "KeptTextKeepsEscapesAndSpaces",
        P + "<w:r><w:t xml:space=\"preserve\"> a&amp;b&#13; 第1处待替换 </w:t></w:r>" + EP,
        { u"V"_s }, P + edited(" a&amp;b&#13; V ") + EP },
    { "ParagraphEndStopsMatch", P + run("第1处") + EP + P + run("待替换") + EP, { u"V"_s }, {} },
    { "TwoMatchesOverTwoRuns", P + run("第1处待替换x第2") + run("处待替换y", "<w:i/>") + EP,
        { u"A"_s, u"B"_s }, P + edited("AxB") + edited("y", "<w:i/>") + EP },
};

class BodyReplacement : public ::testing::TestWithParam<BodyCase>
{ };

TEST_P(BodyReplacement, ReplacesPlaceholdersOneToFifty)
{
    const BodyCase &c = GetParam();
    const document::Document doc = document::Document::fromData(package(c.body));
    QStringList values;
    for (int k = 1; k <= 50; ++k)
        values.append(c.values.size() >= k ? c.values.at(k - 1) : u"V%1"_s.arg(k));
    const document::Replacer replacer(doc, placeholders(50));
    const QByteArray expected = mainPartXml(c.expected.isEmpty() ? c.body : c.expected);
    EXPECT_EQ(replacer.mainPart(values).toStdString(), expected.toStdString());
    if (c.expected.isEmpty()) {
        EXPECT_EQ(replacer.totalOccurrences(), 0);
    }
    // The package carries that main part and reads again.
    const document::Document again
        = document::Document::fromData(replacer.toData(values), {}, u"again.docx"_s);
    EXPECT_EQ(again.mainPart().xml(), replacer.mainPart(values));
}

INSTANTIATE_TEST_SUITE_P(Bodies, BodyReplacement, ::testing::ValuesIn(kBodies),
    [](const ::testing::TestParamInfo<BodyCase> &testInfo) {
        return std::string(testInfo.param.name);
    });

TEST(Replacer, CountsEachPlaceholderAndLeavesLongerNumbers)
{
    const document::Document doc = document::Document::fromData(package(
        P + run("第12处待替换第1处待替换第51处待替换") + EP + P + run("第12处待替换") + EP));
    const document::Replacer replacer(doc, placeholders(50));
    EXPECT_EQ(replacer.occurrences(11), 2);
    EXPECT_EQ(replacer.occurrences(0), 1);
    EXPECT_EQ(replacer.occurrences(1), 0);
    EXPECT_EQ(replacer.totalOccurrences(), 3);
}

TEST(Replacer, AtOnePositionTheEarlierFindTextWinsAndUnusableFindsMatchNothing)
{
    const document::Document doc = document::Document::fromData(package(P + run("abcabc\tx") + EP));
    const document::Replacer replacer(doc, { u"bc"_s, u"abc"_s, u""_s, u"c\tx"_s, u"ab"_s });
    // "abc" at 0 is taken before "ab" (list order at the same position);
    // "bc" never starts where a match was taken.
    EXPECT_EQ(replacer.occurrences(1), 2);
    EXPECT_EQ(replacer.occurrences(0), 0);
    EXPECT_EQ(replacer.occurrences(2), 0);
    EXPECT_EQ(replacer.occurrences(3), 0);
    EXPECT_EQ(replacer.occurrences(4), 0);
}

TEST(Replacer, TextListsParagraphsOfTheMainTextOnly)
{
    const document::Document doc = document::Document::fromData(
        package(P + run("一") + "<w:r><w:tab/><w:t>二</w:t><w:br/><w:t>三</w:t></w:r>" + EP
            + "<w:tbl><w:tr><w:tc>" + P + run("格") + EP + "</w:tc></w:tr></w:tbl>"));
    EXPECT_EQ(doc.text(), u"一\t二\n三\n格\n"_s);
}

} // namespace

namespace {

// The main part may bind WordprocessingML to another prefix or to the
// default namespace; names are matched, and written, with that binding.
TEST(Replacer, FollowsTheNamespacePrefixOfTheMainPart)
{
    const QByteArray xml
        = "<?xml version=\"1.0\"?><document "
          "xmlns=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><body><p><r>"
          "<t>第1处</t></r><r><rPr><b/></rPr><t>待替换</t><br/><t>尾</t></r></p></body></document>";
    const document::Document doc = document::Document::fromData(packageOf(xml));
    EXPECT_EQ(doc.text(), u"第1处待替换\n尾\n"_s);
    EXPECT_EQ(document::Replacer(doc, placeholders(1)).mainPart({ u"甲\t乙"_s }),
        QByteArray(
            "<?xml version=\"1.0\"?><document "
            "xmlns=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><body><p><r>"
            "<t xml:space=\"preserve\">甲</t><tab/><t "
            "xml:space=\"preserve\">乙</t></r><r><rPr><b/></rPr>"
            "<t xml:space=\"preserve\"></t><br/><t>尾</t></r></p></body></document>"));

    const QByteArray strict
        = "<x:document xmlns:x=\"http://purl.oclc.org/ooxml/wordprocessingml/main\">"
          "<x:body><x:p><x:r><x:t>第1处待替换</x:t></x:r></x:p></x:body></x:document>";
    const document::Document strictDoc = document::Document::fromData(packageOf(strict));
    EXPECT_TRUE(document::Replacer(strictDoc, placeholders(1))
                    .mainPart({ u"值"_s })
                    .contains("<x:t xml:space=\"preserve\">值</x:t>"));
}

} // namespace
