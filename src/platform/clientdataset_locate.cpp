// TClientDataSet::Locate: binary search on the active index when the key fields are its leading
// fields and the options agree with it, a scan in index order otherwise.
#include "clientdataset.h"
#include "datasetstorage.h"
#include "errors.h"
#include "format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace platform {

namespace {

struct TSearchKey
{
    int column;
    TVariant value; //!< converted to the column's type
};

//! The searched value in the column's type; raises EConvertError for a text that is not a value.
TVariant searchValue(const TColumn& c, const TVariant& v)
{
    if (std::holds_alternative<std::monostate>(v)) {
        return v;
    }
    switch (c.type) {
    case TFieldType::String:
        switch (v.index()) {
        case 1:
            return v;
        case 2:
            return FloatToStr(std::get<double>(v));
        case 3:
            return std::to_string(std::get<long long>(v));
        case 4:
            return std::string(std::get<bool>(v) ? "True" : "False");
        }
        break;
    case TFieldType::Float:
    case TFieldType::DateTime:
        switch (v.index()) {
        case 1:
            return c.type == TFieldType::Float ? StrToFloat(std::get<std::string>(v))
                                               : StrToDate(std::get<std::string>(v));
        case 2:
            return v;
        case 3:
            return static_cast<double>(std::get<long long>(v));
        case 4:
            return std::get<bool>(v) ? 1.0 : 0.0;
        }
        break;
    case TFieldType::Integer:
        switch (v.index()) {
        case 1: {
            const std::string& s = std::get<std::string>(v);
            long long i = 0;
            auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), i);
            if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
                throw EConvertError("'" + s + "' não é um valor inteiro válido.");
            }
            return i;
        }
        case 2: {
            double d = std::get<double>(v);
            if (d != std::floor(d)) {
                return d; // matches no integer
            }
            return static_cast<long long>(d);
        }
        case 3:
            return v;
        case 4:
            return static_cast<long long>(std::get<bool>(v));
        }
        break;
    case TFieldType::Boolean:
        switch (v.index()) {
        case 1:
            return SameName(std::get<std::string>(v), "true");
        case 2:
            return std::get<double>(v) != 0.0;
        case 3:
            return std::get<long long>(v) != 0;
        case 4:
            return v;
        }
        break;
    }
    return v;
}

template <typename T> int threeWay(T a, T b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

//! Where a stored cell stands against a searched value in ascending order: <0 before the rows
//! that match, 0 a match, >0 after. Nulls sort first, as in the index, and match a null key;
//! a partial empty text matches every row, nulls included.
int compareToKey(const TColumn& c, std::size_t row, const TVariant& key, TLocateOptions options)
{
    bool cellNull = c.isNull(row);
    bool keyNull = std::holds_alternative<std::monostate>(key);
    if (c.type == TFieldType::String && !keyNull) {
        const std::string& k = std::get<std::string>(key);
        if (cellNull) {
            return options.partialKey && k.empty() ? 0 : -1;
        }
        std::string_view cell = c.text(row);
        if (options.partialKey && TextStartsWith(cell, k, options.caseInsensitive)) {
            return 0;
        }
        return CompareText(cell, k, options.caseInsensitive);
    }
    if (cellNull || keyNull) {
        return cellNull == keyNull ? 0 : cellNull ? -1 : 1;
    }
    switch (c.type) {
    case TFieldType::Float:
    case TFieldType::DateTime:
        return threeWay(c.numbers[row], std::get<double>(key));
    case TFieldType::Integer:
        if (const auto* d = std::get_if<double>(&key)) {
            return threeWay(static_cast<double>(c.integers[row]), *d); // a fraction: never 0
        }
        return threeWay(c.integers[row], std::get<long long>(key));
    case TFieldType::Boolean:
        return threeWay(c.booleans[row] != 0, std::get<bool>(key));
    default:
        return 0;
    }
}

} // namespace

bool TClientDataSet::Locate(std::string_view keyFields, const std::vector<TVariant>& values,
                            TLocateOptions options)
{
    checkActive();
    postIfEditing();
    Storage& s = *m_storage;

    std::vector<TSearchKey> keys;
    std::string_view list = keyFields;
    while (true) {
        std::size_t semi = list.find(';');
        std::string_view name = list.substr(0, semi);
        int column = s.store.findColumn(name);
        if (column < 0) {
            TField* f = FindField(name);
            if (f && f->FieldKind() == TFieldKind::Calculated) {
                throw EDatabaseError("Locate em " + m_name + ": o campo calculado '" +
                                     f->FieldName() + "' não pode ser chave de busca.");
            }
            throw EDatabaseError("Campo '" + std::string(name) + "' não encontrado em " + m_name +
                                 ".");
        }
        keys.push_back({column, {}});
        if (semi == std::string_view::npos) {
            break;
        }
        list.remove_prefix(semi + 1);
    }
    if (keys.size() != values.size()) {
        throw EDatabaseError("Locate em " + m_name + ": " + std::to_string(keys.size()) +
                             " campos e " + std::to_string(values.size()) + " valores.");
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i].value = searchValue(s.store.columns[keys[i].column], values[i]);
    }

    s.index.settle();
    const std::size_t n = s.index.size();
    if (n == 0) {
        return false;
    }

    // Binary search needs the keys to be the index's leading fields (in any order), compared
    // as the index compares them; with partial keys only the last of them may be a text, since
    // rows that begin with a text are contiguous only when the fields before it are equal.
    const std::vector<TIndexKey>& ik = s.index.keys();
    std::vector<const TSearchKey*> ordered;
    bool useIndex = keys.size() <= ik.size();
    for (std::size_t i = 0; useIndex && i < keys.size(); ++i) {
        auto it = std::find_if(keys.begin(), keys.end(),
                               [&](const TSearchKey& k) { return k.column == ik[i].column; });
        if (it == keys.end()) {
            useIndex = false;
            break;
        }
        const TColumn& c = s.store.columns[it->column];
        bool text = c.type == TFieldType::String;
        if (text && ik[i].caseInsensitive != options.caseInsensitive) {
            useIndex = false;
        }
        if (text && options.partialKey && i + 1 < keys.size()) {
            useIndex = false;
        }
        ordered.push_back(&*it);
    }

    auto compareRow = [&](std::uint32_t row) {
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            int r =
                compareToKey(s.store.columns[ordered[i]->column], row, ordered[i]->value, options);
            if (r != 0) {
                return ik[i].descending ? -r : r;
            }
        }
        return 0;
    };
    auto matches = [&](std::uint32_t row) {
        return std::all_of(keys.begin(), keys.end(), [&](const TSearchKey& k) {
            return compareToKey(s.store.columns[k.column], row, k.value, options) == 0;
        });
    };

    std::size_t found = n;
    if (useIndex) {
        const std::vector<std::uint32_t>& order = s.index.order();
        auto it = std::partition_point(order.begin(), order.end(),
                                       [&](std::uint32_t row) { return compareRow(row) < 0; });
        if (it != order.end() && compareRow(*it) == 0) {
            found = static_cast<std::size_t>(it - order.begin());
        }
    } else {
        // Matches usually come early in index order; past the first rows, walking the index
        // would visit the columns at random, so the rest is scanned in storage order and the
        // match with the lowest index position wins.
        constexpr std::size_t kHead = 2048;
        for (std::size_t pos = 0; pos < std::min(n, kHead); ++pos) {
            if (matches(s.index.rowAt(pos))) {
                found = pos;
                break;
            }
        }
        if (found == n && n > kHead) {
            std::vector<std::uint32_t> positionOf(s.store.rowCount(), 0);
            for (std::size_t pos = kHead; pos < n; ++pos) {
                positionOf[s.index.rowAt(pos)] = static_cast<std::uint32_t>(pos);
            }
            for (std::size_t row = 0; row < positionOf.size(); ++row) {
                std::size_t pos = positionOf[row];
                if (pos >= kHead && pos < found && !s.deleted[row] &&
                    matches(static_cast<std::uint32_t>(row))) {
                    found = pos;
                }
            }
        }
    }
    if (found == n) {
        return false;
    }
    s.bof = s.eof = false;
    moveTo(s.index.rowAt(found), found);
    return true;
}

} // namespace platform
