#include "data/UploadSheet.h"

#include "core/SchemaTables.h"
#include "data/DataMessages.h"
#include "workbook/CellValue.h"
#include "workbook/Worksheet.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdint>

namespace data {

using namespace Qt::StringLiterals;

namespace {

// What a sheet column must hold.
enum class ColumnRule : std::uint8_t { Text, Date, Number };

bool selects(const QString &setting, const QString &letter)
{
    const QString wrapped = u","_s + setting + u","_s;
    return wrapped.contains(u","_s + letter + u","_s);
}

// A text the spreadsheet takes for a date: year first, with "-", "/", "." or
// 年月日, optionally followed by a time of day.
std::optional<QDate> dateFromText(const QString &text)
{
    static const QRegularExpression pattern(
        u"^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?"
        u"(\\s+\\d{1,2}:\\d{2}(:\\d{2})?)?$"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(
        match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool isNumericText(const QString &trimmed)
{
    static const QRegularExpression number(
        u"^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"_s);
    return number.match(trimmed).hasMatch();
}

// The value text of one cell under its column's rule, or the message that
// refuses it.
struct Converted
{
    QString text;
    QString problem; // empty: accepted
};

Converted convert(
    int row, int column, const workbook::CellValue &cell, ColumnRule rule, int cellLength)
{
    Converted out;
    const QString shown = cell.toString();
    switch (rule) {
    case ColumnRule::Date:
        if (cell.type() == workbook::CellType::DateTime) {
            out.text = cell.toDateTime().date().toString(u"yyyy-MM-dd"_s);
        } else if (cell.type() == workbook::CellType::Text) {
            if (const std::optional<QDate> date = dateFromText(shown.trimmed()))
                out.text = date->toString(u"yyyy-MM-dd"_s);
            else
                out.problem = messages::notADate(row, column, shown.trimmed());
        } else {
            out.problem = messages::notADate(row, column, shown.trimmed());
        }
        break;
    case ColumnRule::Number:
        if (cell.type() == workbook::CellType::Number) {
            out.text = workbook::formatNumber(cell.toDouble());
        } else if (cell.type() == workbook::CellType::Text || cell.isEmpty()) {
            const QString trimmed = shown.trimmed();
            if (trimmed.isEmpty())
                out.text = u"0"_s;
            else if (isNumericText(trimmed))
                out.text = trimmed;
            else
                out.problem = messages::notANumber(row, column, trimmed);
        } else {
            out.problem = messages::notANumber(row, column, shown.trimmed());
        }
        break;
    case ColumnRule::Text:
        if (cell.type() == workbook::CellType::ErrorCode)
            out.problem = messages::errorValue(row, column, shown);
        else
            out.text = shown;
        break;
    }
    if (out.problem.isEmpty() && out.text.size() > cellLength)
        out.problem = messages::tooLong(row, column, shown.trimmed(), cellLength);
    return out;
}

bool lessByPlace(const BadCell &a, const BadCell &b)
{
    return a.row != b.row ? a.row < b.row : a.column < b.column;
}

} // namespace

QString UploadSheet::columnLetters(int column)
{
    QString letters;
    for (int n = column; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

bool UploadSheet::isSpecialCharacter(QChar character)
{
    static const QString set
        = u"，。、；’【】·！@#￥%…&*（）—+|~《》？：“{}',.;\\:?\"<>｜[]!$^()`_-="_s;
    return set.contains(character);
}

bool UploadSheet::fitsIdentifier(const QString &caption, sql::Backend backend)
{
    switch (backend) {
    case sql::Backend::Postgresql:
        return caption.toUtf8().size() <= 63; // NAMEDATALEN - 1; longer names are cut silently
    case sql::Backend::Mssql:
        return caption.size() <= 128; // sysname
    case sql::Backend::Sqlite:
        break;
    }
    return true;
}

UploadSheet UploadSheet::read(const workbook::Worksheet &sheet, const UploadSheetSettings &settings)
{
    UploadSheet result;
    result.readCaptions(sheet, settings);
    if (result.m_captionCheck == CaptionCheck::Passed)
        result.readCells(sheet, settings);
    return result;
}

void UploadSheet::readCaptions(
    const workbook::Worksheet &sheet, const UploadSheetSettings &settings)
{
    QStringList captions;
    for (int k = 1; k <= kMaxColumns; ++k) {
        const QString caption = sheet.cell(1, k).toString().trimmed();
        captions << caption;
        if (!caption.isEmpty())
            m_columnCount = k;
    }

    m_captions = captions;
    m_captionList = u"/序号/"_s;
    QStringList fields { u"序号"_s };
    for (int k = 1; k <= kMaxColumns; ++k) {
        const QString &caption = captions.at(k - 1);
        if (!caption.isEmpty()
            && m_captionList.contains(u'/' + caption + u'/', Qt::CaseInsensitive)) {
            m_captionCheck = CaptionCheck::Duplicate;
            m_captionColumn = k;
            return;
        }
        const QString name = caption.isEmpty() ? u"字段"_s + QString::number(k) : caption;
        m_captionList += name + u'/';
        m_headerNames << name;
        if (!caption.isEmpty())
            fields << caption;
    }
    m_newFieldList = fields.join(u',');

    for (const QChar character : std::as_const(m_captionList)) {
        if (isSpecialCharacter(character)) {
            m_captionCheck = CaptionCheck::SpecialCharacter;
            m_captionMessage = messages::specialCharacter(character);
            m_captionColumn = 1;
            for (int k = 1; k <= kMaxColumns; ++k)
                if (captions.at(k - 1).contains(character)) {
                    m_captionColumn = k;
                    break;
                }
            return;
        }
    }
    checkCaptions(captions, settings);
}

void UploadSheet::checkCaptions(const QStringList &captions, const UploadSheetSettings &settings)
{
    int k = 1;
    auto refuse = [this, &k](const QString &message) {
        m_captionCheck = CaptionCheck::Refused;
        m_captionMessage = message;
        m_captionColumn = k;
    };
    if (m_columnCount == 0)
        return refuse(messages::noCaptions());
    const QStringList audit = core::SchemaTables::auditColumns();
    int firstDefault = 0;
    for (; k <= m_columnCount; ++k) {
        const QString &caption = captions.at(k - 1);
        if (caption.isEmpty())
            return refuse(messages::captionGap(k));
        for (const QChar character : caption)
            if (character.isSpace())
                return refuse(messages::captionBlank(caption));
        if (audit.contains(caption, Qt::CaseInsensitive))
            return refuse(messages::captionAuditColumn(caption));
        if (!fitsIdentifier(caption, settings.backend))
            return refuse(messages::captionTooLong(caption));
        if (caption.startsWith(u"字段"_s)) {
            if (caption != u"字段"_s + QString::number(k))
                return refuse(messages::captionDefaultName(caption, k));
            if (firstDefault == 0)
                firstDefault = k;
        } else if (firstDefault != 0) {
            return refuse(messages::captionAfterDefaultName(caption, k));
        }
    }
}

void UploadSheet::store(std::size_t index, QStringView text)
{
    if (text.isEmpty())
        return;
    // Cell texts are far shorter than a block (a spreadsheet cell holds 32,767 characters).
    const auto length = std::uint32_t(std::min<qsizetype>(text.size(), kBlockSize));
    if ((m_used & (kBlockSize - 1)) + length > kBlockSize || m_blocks.empty())
        m_used = std::uint32_t(m_blocks.size()) << kBlockBits;
    if ((m_used >> kBlockBits) == m_blocks.size())
        m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(kBlockSize));
    std::copy_n(text.utf16(), length, m_blocks.back().get() + (m_used & (kBlockSize - 1)));
    m_values[index] = { m_used, length };
    m_used += length;
}

void UploadSheet::readCells(const workbook::Worksheet &sheet, const UploadSheetSettings &settings)
{
    std::vector<ColumnRule> rules(std::size_t(m_columnCount) + 1, ColumnRule::Text);
    bool anyDateColumn = false;
    for (int k = 1; k <= m_columnCount; ++k) {
        const QString letter = columnLetters(k + 1);
        if (selects(settings.dateColumns, letter)) {
            rules[std::size_t(k)] = ColumnRule::Date;
            anyDateColumn = true;
        } else if (selects(settings.numberColumns, letter)) {
            rules[std::size_t(k)] = ColumnRule::Number;
        }
    }

    const int maxRows = std::max(0, settings.maxRows);
    const std::size_t width = std::size_t(m_columnCount);
    // Which columns of each row hold a cell; cells never visited are empty.
    std::vector<std::uint64_t> present;
    QList<BadCell> found;
    int lastRow = 1;
    auto bad = [&](int row, int column, const QString &value, const QString &message,
                   QList<BadCell> &into) {
        ++m_badCellCount;
        if (into.size() < kMaxBadCells)
            into.append({ row, column, value, message });
    };

    // Room for every row at once: growing by doubling would copy the rows and
    // hold them twice for a moment.
    const int expectedRows = std::min(sheet.extent().row, maxRows + 1) - 1;
    if (expectedRows > 0) {
        present.reserve(std::size_t(expectedRows));
        m_values.reserve(std::size_t(expectedRows) * width);
    }

    sheet.forEachCell([&](int row, int column, const workbook::CellValue &cell) {
        if (row < 2 || column > kMaxColumns)
            return;
        lastRow = std::max(lastRow, row);
        if (row > maxRows + 1) {
            if (m_firstRowBeyondCap == 0)
                m_firstRowBeyondCap = row;
            return;
        }
        if (column > m_columnCount)
            return;
        const std::size_t index = std::size_t(row - 2);
        if (present.size() <= index) {
            present.resize(index + 1, 0);
            m_values.resize((index + 1) * width);
        }
        present[index] |= std::uint64_t(1) << (column - 1);
        Converted converted
            = convert(row, column, cell, rules[std::size_t(column)], settings.cellLength);
        if (!converted.problem.isEmpty())
            bad(row, column, cell.toString().trimmed(), converted.problem, found);
        else
            store(index * width + std::size_t(column - 1), converted.text);
    });

    m_rowCount = std::min(lastRow, maxRows + 1) - 1;
    present.resize(std::size_t(m_rowCount), 0);
    m_values.resize(std::size_t(m_rowCount) * width);
    if (m_firstRowBeyondCap != 0)
        m_firstRowBeyondCap = maxRows + 2;

    // Empty cells: "" in text columns, "0" in number columns, refused in date columns.
    QList<BadCell> empties;
    for (int i = 0; i < m_rowCount; ++i) {
        const std::uint64_t mask = present[std::size_t(i)];
        for (int k = 1; k <= m_columnCount; ++k) {
            if (mask & (std::uint64_t(1) << (k - 1)))
                continue;
            const ColumnRule rule = rules[std::size_t(k)];
            if (rule == ColumnRule::Number)
                store(std::size_t(i) * width + std::size_t(k - 1), u"0");
            else if (rule == ColumnRule::Date && anyDateColumn)
                bad(i + 2, k, QString(), messages::notADate(i + 2, k, QString()), empties);
        }
    }

    // Both lists are in row order; the first kMaxBadCells of their merge are kept.
    m_badCells.reserve(std::min<qsizetype>(found.size() + empties.size(), kMaxBadCells));
    std::merge(found.cbegin(), found.cend(), empties.cbegin(), empties.cend(),
        std::back_inserter(m_badCells), lessByPlace);
    if (m_badCells.size() > kMaxBadCells)
        m_badCells.resize(kMaxBadCells);
}

} // namespace data
