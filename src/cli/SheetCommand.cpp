#include "cli/SheetCommand.h"

#include "workbook/Workbook.h"

#include <QTextStream>

namespace cli {

using namespace Qt::StringLiterals;

namespace {

QString typeName(workbook::CellType type)
{
    switch (type) {
    case workbook::CellType::Empty:
        return u"empty"_s;
    case workbook::CellType::Number:
        return u"number"_s;
    case workbook::CellType::Text:
        return u"text"_s;
    case workbook::CellType::Boolean:
        return u"boolean"_s;
    case workbook::CellType::DateTime:
        return u"datetime"_s;
    case workbook::CellType::ErrorCode:
        return u"error"_s;
    }
    return {};
}

// Texts print on one line: backslash, tab and line breaks are escaped.
QString oneLine(QString text)
{
    text.replace(u"\\"_s, u"\\\\"_s);
    text.replace(u"\t"_s, u"\\t"_s);
    text.replace(u"\r"_s, u"\\r"_s);
    text.replace(u"\n"_s, u"\\n"_s);
    return text;
}

} // namespace

int runSheet(const QStringList &arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString usage
        = u"用法：tianbiao-cli sheet dump 文件 [--password-env 变量名] [--sheet 序号]\n"
          "  按行列出工作表中每个非空单元格：地址、类型、值（日期另列数字格式）。\n"
          "  密码从环境变量读取，不出现在命令行上。\n"_s;
    if (arguments.size() == 1 && (arguments[0] == u"--help"_s || arguments[0] == u"-h"_s)) {
        out << usage;
        return 0;
    }
    if (arguments.size() < 2 || arguments[0] != u"dump"_s) {
        err << usage;
        return 2;
    }
    const QString path = arguments[1];
    QString password;
    int sheetNumber = 0;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &option = arguments[i];
        if (i + 1 >= arguments.size()) {
            err << usage;
            return 2;
        }
        const QString value = arguments[++i];
        if (option == u"--password-env"_s) {
            if (!qEnvironmentVariableIsSet(value.toLocal8Bit().constData())) {
                err << "环境变量" << value << "未设置\n";
                return 2;
            }
            password = qEnvironmentVariable(value.toLocal8Bit().constData());
        } else if (option == u"--sheet"_s) {
            bool ok = false;
            sheetNumber = value.toInt(&ok);
            if (!ok || sheetNumber < 1) {
                err << "工作表序号必须是正整数：" << value << '\n';
                return 2;
            }
        } else {
            err << usage;
            return 2;
        }
    }
    try {
        workbook::Workbook book
            = workbook::Workbook::open(path, password, workbook::OpenMode::ReadOnly);
        const int first = sheetNumber > 0 ? sheetNumber : 1;
        const int last = sheetNumber > 0 ? sheetNumber : book.sheetCount();
        for (int s = first; s <= last; ++s) {
            workbook::Worksheet sheet = book.sheet(s);
            out << "# 工作表 " << s << ' ' << oneLine(sheet.name()) << '\n';
            // The dump shows formulas too, so the cells are loaded once up front rather than
            // streamed and then loaded again by the first formula() call.
            sheet.extent();
            sheet.forEachCell([&](int r, int c, const workbook::CellValue &value) {
                const QString formula = sheet.formula(r, c);
                out << workbook::CellAddress { r, c }.toString() << '\t' << typeName(value.type())
                    << '\t' << oneLine(value.toString());
                if (value.type() == workbook::CellType::DateTime)
                    out << '\t' << oneLine(value.numberFormat());
                if (!formula.isEmpty())
                    out << "\t=" << oneLine(formula);
                out << '\n';
            });
        }
    } catch (const workbook::Error &e) {
        err << e.message() << '\n';
        return 1;
    }
    return 0;
}

} // namespace cli
