#pragma once

#include <QStringList>

// The rules shown under the grids of the category and report directory
// windows, one label each, in this order.
namespace reports {

inline QStringList categoryNotes()
{
    return {
        QStringLiteral("说明：1、排序列和上级分类序号填写数字。"),
        QStringLiteral("2、显示列填写“显示”或不填写。"),
        QStringLiteral("3、是否展开菜单列填写“是”或“否”。"),
        QStringLiteral("4、所属系统为空，或填写软件名称。"),
        QStringLiteral("5、修改后点“查看报表”刷新。"),
    };
}

inline QStringList reportNotes()
{
    return {
        QStringLiteral("说明：1、显示列填写“显示”或留空不填写。"),
        QStringLiteral("2、数据源填写表名，可填写多个，如table1,table2,"
                       "接收数据工作表序号要相同个数，用英文逗号分隔。"),
        QStringLiteral("3、接收数据最大行数：WPS适宜少量数据（超过100会变慢），"
                       "多数据建议用excel(数据可达上万条)。"),
        QStringLiteral("4、是否显示excel打开过程：填写“是”，或留空。"),
        QStringLiteral("5、报表模板名称默认放在软件所在目录，格式为：报表模板/报表模板名称。"
                       "生成word保存路径为空则保存在软件所在目录/报表模板/word报表，"
                       "也可填写绝对路径，如D:\\word报表"),
        QStringLiteral("6、sql语句可在word里写好再复制过来，筛选报表第一个下拉框“下拉框A”表示，"
                       "依此类推。sql语句表号的格式是：下载工作表序号,单元格行数,单元格列数"
                       "（用英文逗号分隔）"),
        QStringLiteral(
            "7、代码生成报表查询字段、代码生成报表查询字段显示名称有多个则用英文逗号分开。"
            "代码生成报表查询字段显示名称含以下字符下拉框特殊显示:"
            "年份显示当年往前的10年、月份显示1-12、日 期显示1-31、"
            "日期显示当日往前的1000天日期。"),
    };
}

} // namespace reports
