// The one description of the item record: the packet fields and the SELECT list it gives line
// up field by field, since the server binds the query's columns to the packet by position.
#include "itemrecord.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

//! The SELECT list's items, split at the commas outside parentheses.
std::vector<std::string> selectItems(const std::string& list)
{
    std::vector<std::string> items(1);
    int depth = 0;
    for (char c : list) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (c == ',' && depth == 0) {
            items.emplace_back();
        } else if (!(c == ' ' && items.back().empty())) {
            items.back() += c;
        }
    }
    return items;
}

} // namespace

TEST(ItemRecord, NamesAreUniqueAndTextsHaveASize)
{
    std::set<std::string> names;
    for (const platform::TItemRecordField& f : platform::ItemRecord()) {
        EXPECT_TRUE(names.insert(f.name).second) << f.name << " is described twice";
        EXPECT_EQ(f.type == platform::TFieldType::String, f.size > 0) << f.name;
    }
}

TEST(ItemRecord, EachPacketFieldHasItsColumnInTheSelectListAtTheSamePosition)
{
    const std::vector<platform::TPacketField> fields = platform::ItemPacketFields();
    const std::vector<std::string> items = selectItems(platform::ItemSelectList());
    ASSERT_EQ(items.size(), fields.size());
    std::size_t calculated = 0;
    for (const platform::TItemRecordField& f : platform::ItemRecord()) {
        calculated += f.column ? 0 : 1;
    }
    EXPECT_EQ(fields.size() + calculated, platform::ItemRecord().size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // A column is the field itself ("I.VRPRECUNIITM"), or an expression named after it,
        // except the stored name of the agreement flag, which the packet calls ACORDO.
        const std::string& item = items[i];
        const std::string& name = fields[i].name;
        const bool named = item.ends_with("." + name) || item.ends_with(" AS " + name) ||
                           (name == "ACORDO" && item == "I.IDACORDO");
        EXPECT_TRUE(named) << "field " << i << " " << name << " has column " << item;
    }
}
