#include "data/UploadSheet.h"

#include "core/SchemaTables.h"
#include "data/DataMessages.h"
#include "workbook/CellValue.h"
#include "workbook/CellView.h"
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

// [+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?, the whole text.
bool isNumericText(QStringView trimmed)
{
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const qsizetype n = trimmed.size();
    qsizetype i = 0;
    if (i < n && (trimmed[i] == u'+' || trimmed[i] == u'-'))
        ++i;
    qsizetype whole = 0;
    while (i < n && digit(trimmed[i]))
        ++i, ++whole;
    if (i < n && trimmed[i] == u'.') {
        ++i;
        qsizetype fraction = 0;
        while (i < n && digit(trimmed[i]))
            ++i, ++fraction;
        if (whole == 0 && fraction == 0)
            return false;
    } else if (whole == 0) {
        return false;
    }
    if (i < n && (trimmed[i] == u'e' || trimmed[i] == u'E')) {
        ++i;
        if (i < n && (trimmed[i] == u'+' || trimmed[i] == u'-'))
            ++i;
        qsizetype exponent = 0;
        while (i < n && digit(trimmed[i]))
            ++i, ++exponent;
        if (exponent == 0)
            return false;
    }
    return i == n;
}

// The value text of one cell under its column's rule (a view of the cell's own
// text, of `number` or of `scratch`), or the message that refuses it.
struct Converted
{
    QStringView text;
    QString problem; // empty: accepted
};

Converted convert(const workbook::CellView &cell, ColumnRule rule, int cellLength, char16_t *number,
    QString &scratch)
{
    using workbook::CellType;
    const int row = cell.row;
    const int column = cell.column;
    const auto shown = [&cell] { return cell.toValue().toString(); };
    Converted out;
    switch (rule) {
    case ColumnRule::Date:
        if (cell.type == CellType::DateTime) {
            scratch = cell.toValue().toDateTime().date().toString(u"yyyy-MM-dd"_s);
            out.text = scratch;
        } else if (cell.type == CellType::Text) {
            const QString trimmed = cell.text.trimmed().toString();
            if (const std::optional<QDate> date = dateFromText(trimmed)) {
                scratch = date->toString(u"yyyy-MM-dd"_s);
                out.text = scratch;
            } else {
                out.problem = messages::notADate(row, column, trimmed);
            }
        } else {
            out.problem = messages::notADate(row, column, shown().trimmed());
        }
        break;
    case ColumnRule::Number:
        if (cell.type == CellType::Number) {
            out.text = QStringView(number, workbook::formatNumberTo(cell.number, number));
        } else if (cell.type == CellType::Text || cell.type == CellType::Empty) {
            const QStringView trimmed = cell.text.trimmed();
            if (trimmed.isEmpty())
                out.text = u"0";
            else if (isNumericText(trimmed))
                out.text = trimmed;
            else
                out.problem = messages::notANumber(row, column, trimmed.toString());
        } else {
            out.problem = messages::notANumber(row, column, shown().trimmed());
        }
        break;
    case ColumnRule::Text:
        switch (cell.type) {
        case CellType::Text:
            out.text = cell.text;
            break;
        case CellType::Number:
            out.text = QStringView(number, workbook::formatNumberTo(cell.number, number));
            break;
        case CellType::ErrorCode:
            out.problem = messages::errorValue(row, column, shown());
            break;
        default:
            scratch = shown();
            out.text = scratch;
            break;
        }
        break;
    }
    if (out.problem.isEmpty() && out.text.size() > cellLength)
        out.problem = messages::tooLong(row, column, shown().trimmed(), cellLength);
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

// One walk over the worksheet's cells, row by row: row 1 gives the captions;
// once they pass, every data cell is checked and kept as it comes.
class UploadSheet::CellPass
{
public:
    CellPass(UploadSheet &result, const UploadSheetSettings &settings)
        : m_result(result)
        , m_settings(settings)
        , m_maxRows(std::max(0, settings.maxRows))
    {
        m_captions.resize(kMaxColumns);
    }

    void visit(const workbook::CellView &cell)
    {
        if (cell.column > kMaxColumns)
            return;
        if (cell.row == 1) {
            m_captions[cell.column - 1] = cell.toValue().toString().trimmed();
            return;
        }
        if (!m_captionsRead)
            readCaptions();
        if (m_result.m_captionCheck == CaptionCheck::Passed)
            dataCell(cell);
    }

    void finish()
    {
        if (!m_captionsRead)
            readCaptions();
        if (m_result.m_captionCheck == CaptionCheck::Passed)
            finishCells();
    }

private:
    void readCaptions();
    void dataCell(const workbook::CellView &cell);
    void finishCells();
    void bad(
        int row, int column, const QString &value, const QString &message, QList<BadCell> &into)
    {
        ++m_result.m_badCellCount;
        if (into.size() < kMaxBadCells)
            into.append({ row, column, value, message });
    }

    UploadSheet &m_result;
    const UploadSheetSettings &m_settings;
    const int m_maxRows;
    QStringList m_captions;
    bool m_captionsRead = false;
    std::vector<ColumnRule> m_rules;
    bool m_anyDateColumn = false;
    // Which columns of each row hold a cell; cells never visited are empty.
    std::vector<std::uint64_t> m_present;
    QList<BadCell> m_found;
    int m_lastRow = 1;
    QString m_scratch;
    char16_t m_number[workbook::kNumberTextCapacity];
};

void UploadSheet::CellPass::readCaptions()
{
    m_captionsRead = true;
    m_result.readCaptions(m_captions, m_settings);
    if (m_result.m_captionCheck != CaptionCheck::Passed)
        return;
    const int columns = m_result.m_columnCount;
    m_rules.assign(std::size_t(columns) + 1, ColumnRule::Text);
    for (int k = 1; k <= columns; ++k) {
        const QString letter = columnLetters(k + 1);
        if (selects(m_settings.dateColumns, letter)) {
            m_rules[std::size_t(k)] = ColumnRule::Date;
            m_anyDateColumn = true;
        } else if (selects(m_settings.numberColumns, letter)) {
            m_rules[std::size_t(k)] = ColumnRule::Number;
        }
    }
}

void UploadSheet::CellPass::dataCell(const workbook::CellView &cell)
{
    const int row = cell.row;
    const int column = cell.column;
    m_lastRow = std::max(m_lastRow, row);
    if (row > m_maxRows + 1) {
        if (m_result.m_firstRowBeyondCap == 0)
            m_result.m_firstRowBeyondCap = row;
        return;
    }
    if (column > m_result.m_columnCount)
        return;
    const std::size_t index = std::size_t(row - 2);
    if (m_present.size() <= index)
        m_present.resize(index + 1, 0);
    m_present[index] |= std::uint64_t(1) << (column - 1);
    const Converted converted
        = convert(cell, m_rules[std::size_t(column)], m_settings.cellLength, m_number, m_scratch);
    if (!converted.problem.isEmpty())
        bad(row, column, cell.toValue().toString().trimmed(), converted.problem, m_found);
    else
        m_result.store(row - 2, column - 1, converted.text);
}

void UploadSheet::CellPass::finishCells()
{
    UploadSheet &r = m_result;
    r.m_rowCount = std::min(m_lastRow, m_maxRows + 1) - 1;
    m_present.resize(std::size_t(r.m_rowCount), 0);
    if (r.m_rowCount > 0)
        r.spanAt(r.m_rowCount - 1, 0); // every row's block exists, also of rows without cells
    if (r.m_firstRowBeyondCap != 0)
        r.m_firstRowBeyondCap = m_maxRows + 2;

    // Empty cells: "" in text columns, "0" in number columns, refused in date columns.
    QList<BadCell> empties;
    for (int i = 0; i < r.m_rowCount; ++i) {
        const std::uint64_t mask = m_present[std::size_t(i)];
        for (int k = 1; k <= r.m_columnCount; ++k) {
            if (mask & (std::uint64_t(1) << (k - 1)))
                continue;
            const ColumnRule rule = m_rules[std::size_t(k)];
            if (rule == ColumnRule::Number)
                r.store(i, k - 1, u"0");
            else if (rule == ColumnRule::Date && m_anyDateColumn)
                bad(i + 2, k, QString(), messages::notADate(i + 2, k, QString()), empties);
        }
    }

    // Both lists are in row order; the first kMaxBadCells of their merge are kept.
    r.m_badCells.reserve(std::min<qsizetype>(m_found.size() + empties.size(), kMaxBadCells));
    std::merge(m_found.cbegin(), m_found.cend(), empties.cbegin(), empties.cend(),
        std::back_inserter(r.m_badCells), lessByPlace);
    if (r.m_badCells.size() > kMaxBadCells)
        r.m_badCells.resize(kMaxBadCells);
}

UploadSheet UploadSheet::read(const workbook::Worksheet &sheet, const UploadSheetSettings &settings)
{
    UploadSheet result;
    CellPass pass(result, settings);
    sheet.visitCells([&pass](const workbook::CellView &cell) { pass.visit(cell); });
    pass.finish();
    return result;
}

void UploadSheet::readCaptions(const QStringList &captions, const UploadSheetSettings &settings)
{
    for (int k = 1; k <= kMaxColumns; ++k)
        if (!captions.at(k - 1).isEmpty())
            m_columnCount = k;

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

UploadSheet::Span &UploadSheet::spanAt(int row, int column)
{
    const std::size_t width = std::size_t(m_columnCount);
    const std::size_t block = std::size_t(row) >> kRowBlockBits;
    while (m_rows.size() <= block)
        m_rows.push_back(std::make_unique<Span[]>(kRowBlockSize * width));
    return m_rows[block][(std::size_t(row) & (kRowBlockSize - 1)) * width + std::size_t(column)];
}

void UploadSheet::store(int row, int column, QStringView text)
{
    Span &span = spanAt(row, column);
    if (text.isEmpty())
        return;
    // Cell texts are far shorter than a block (a spreadsheet cell holds 32,767 characters).
    const auto length = std::uint32_t(std::min<qsizetype>(text.size(), kBlockSize));
    if ((m_used & (kBlockSize - 1)) + length > kBlockSize || m_blocks.empty())
        m_used = std::uint32_t(m_blocks.size()) << kBlockBits;
    if ((m_used >> kBlockBits) == m_blocks.size())
        m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(kBlockSize));
    std::copy_n(text.utf16(), length, m_blocks.back().get() + (m_used & (kBlockSize - 1)));
    span = { m_used, length };
    m_used += length;
}

} // namespace data
