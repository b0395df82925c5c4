// Query dumps against golden texts: pointers are masked and the query id and node numbers
// are renumbered from their first value in each dump.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "qp/qpc_dump.h"
#include "qp_dictionary_fixture.h"

namespace {

// Pointers become "PTR"; "Id : n" and node numbers count from 0 and 1 in order of appearance.
std::string normalised(const std::string &dump) {
    // An address and a null printed as (nil) both become PTR, so the golden texts do not tell a
    // set pointer from a null one.
    std::string out = std::regex_replace(dump, std::regex("0x[0-9a-f]+|\\(nil\\)"), "PTR");
    std::smatch m;
    std::regex id("Id : ([0-9]+)");
    if (std::regex_search(out, m, id)) out = std::regex_replace(out, id, "Id : Q");
    // Maps a node number as dumped to its number in the golden text. The map lasts for one dump,
    // so a node keeps its new number wherever it is mentioned again.
    std::map<std::string, std::string> numbers;
    std::string result;
    // Only digits right after "[", "next_eval " or "next " count as node numbers. "[type 6 size
    // 10]" and "[lng]1" have letters after the bracket and stay as they are.
    std::regex node("(\\[|next_eval |next )(-?[0-9]+)");
    // The iterators and their matches refer to the characters of out, so out must not change until
    // the loop is done.
    auto begin = std::sregex_iterator(out.begin(), out.end(), node);
    size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        const std::smatch &n = *it;
        std::string value = n[2];
        // -1 means no link and is kept. The right side is evaluated before the new entry is
        // inserted, so the first number becomes 1. With nodes 7, 8 and 9, the text "next 9" under
        // node 8 already gives 9 the number 3, before the line of node 9 itself appears.
        if (value != "-1" && !numbers.count(value)) numbers[value] = std::to_string(numbers.size() + 1);
        result += out.substr(last, static_cast<size_t>(n.position(0)) - last) + n[1].str() +
                  (value == "-1" ? value : numbers[value]);
        // Marks the end of this match, from which the next round copies the text in between
        // unchanged.
        last = static_cast<size_t>(n.position(0) + n.length(0));
    }
    // The text after the last match, such as the host variables, is still to be added.
    return result + out.substr(last);
}

using QpDumpTest = QpDictionaryTest;

// Each text is parsed but not optimised or executed, which is why next_eval is -1 throughout the
// golden texts.
TEST_F(QpDumpTest, QueriesDumpAsTheGoldenTexts) {
    struct Case {
        const char *text;
        const char *dump;
    };
    const Case cases[] = {
        // An OR list under the AND level; NOT exchanges the operator.
        {"select name :n from pxcus010 where cusno = :c or not code like 'a'", R"(Dump of Query - Id : Q - Flag 010200
Select list of PTR:
   Name name Col pxcus010.name [type 6 size 10] Extern n 
Table list
   pxcus010 (dd: pxcus010) flag 1 cost 0
      Columns
         pxcus010.code
         pxcus010.cusno
         pxcus010.name
Where Expression
   [1]  flag 01 cost 0 next_eval -1 next -1
      [2]  flag 012 cost 0 next_eval -1 next 3
         Operand1: pxcus010.cusno
         Operator: =
         Operand2: Host var: 'c' = 
      OR (012)
      [3]  flag 012 cost 0 next_eval -1 next -1
         Operand1: pxcus010.code
         Operator: NOT LIKE
         Operand2: '^a$'

Host variables:
   Host var: 'c' = 
)"},
        // A braced list against a combined column, a range with arithmetic, the clauses.
        {"select x.code, sum(cusno) from pxcus010 x where x.ckey > {'a', 1} and cusno between 1 and 2 + 3 "
         "group by x.code order by 1 desc",
         R"(Dump of Query - Id : Q - Flag 010230
Select list of PTR:
   Name x.code Col x.code [type 6 size 4] 
   Name cusno Col x.cusno [type 3 size 4] SUM() 
Table list
   x (dd: pxcus010) flag 1 cost 0
      Columns
         x.ckey
         x.cusno
         x.code
Where Expression
   [1]  flag 011 cost 0 next_eval -1 next 2
      Operand1: CombColumn: x.ckey
      Combined {
         (1) x.code
         (2) x.cusno
      }
      Operator: >
      Operand2: Combined {
         (1) 'a'
         (2) '1'
      }
   AND (011)
   [2]  flag 011 cost 0 next_eval -1 next -1
      Operand1: x.cusno
      Operator: BETWEEN
      Operand2: Sub expr: (type 3)
       Operand1: '1'
       Operator: AND
       Operand2: Sub expr: (type 3)
          Operand1: '2'
          Operator: +
          Operand2: '3'
Order By
   DESC x.code
Group By
   x.code

Host variables:
)"},
        // The SET clause and an IN set.
        {"update pxcus010 set name = 'z' where cusno in (1, 2)", R"(Dump of Query - Id : Q - Flag 040200
Select list of PTR:
Table list
   pxcus010 (dd: pxcus010) flag 0 cost 0
      Columns
         pxcus010.cusno
         pxcus010.name
Update clause
   pxcus010.name
   'z'
Where Expression
   [1]  flag 011 cost 0 next_eval -1 next -1
      Operand1: pxcus010.cusno
      Operator: IN
      Operand2: 
[lng]1 
[lng]2 

Host variables:
)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SqlId *id = parse(c.text);
        ASSERT_NE(nullptr, id) << reports();
        // The capture starts after the parse, so it holds only what the dump writes to stderr. It
        // has to be ended by GetCapturedStderr before the next round can start another.
        testing::internal::CaptureStderr();
        qpc_dump_sql(id, 0);
        EXPECT_EQ(c.dump, normalised(testing::internal::GetCapturedStderr()));
    }
}

}  // namespace
