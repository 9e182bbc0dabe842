#pragma once

#include "platform/sql/Result.h"

namespace sql {
class Connection;
}

namespace core {

// Demo rows for the three seed reports, written into a freshly created schema
// (the demo databases). Each table's first columns are renamed to Chinese
// captions, as an upload would, and datatable.查询字段 lists them:
//
//   table1 人力资源 (30 employees):
//          入职日期, 姓名, 部门, 性别, 年龄, 学历, 工资
//   table2 量本利 (12 months of 2025):
//          月份, 销量, 单价, 固定成本, 单位变动成本
//   table3 杜邦财务 (monthly statement lines, 2024-01 to 2025-12):
//          日期, 营业收入, 营业成本, 期间费用, 净利润, 资产总额, 负债总额, 所有者权益
//
// Dates are texts "yyyy-MM-dd" (column B of table1 and table3, the seed
// rows' date columns), months "yyyy-MM", numbers plain decimal texts. The
// values are fixed, not random, so reports over them are reproducible.
class DemoRows
{
public:
    static sql::Status insert(sql::Connection &connection);

    // The demo script report "部门人数查询统计" (category 1, source table1,
    // template 报表模板/部门人数查询统计.xltx): a query panel with the
    // drop-downs 部门 and "年 份", and report code that counts the employees
    // hired up to the end of the chosen year, in the chosen department, by
    // education and gender, and per department, into reportcode. Added to
    // new demo databases after insert().
    static sql::Status insertScriptReport(sql::Connection &connection);
    static QString scriptReportName();

    // The captions of table1, table2, table3 in column order.
    static QStringList captions(int table);
};

} // namespace core
