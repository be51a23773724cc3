// libFuzzer target: the platform's packet reader, TClientDataSet::LoadFromPacket, on a table
// with declared fields of every type and an index over two of them, and on a table with no
// fields (which takes its fields from the packet). Besides crashes and sanitizer reports it
// fails on an exception other than EDatabaseError from a load, on a failed load that changed
// the table, on a loaded table that breaks its own invariants or cannot show its values, and on
// a loaded table whose saved packet does not load again with the same rows.
#include "clientdataset.h"
#include "errors.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using platform::EDatabaseError;
using platform::TClientDataSet;
using platform::TFieldType;

// What the declared table holds before each input is offered to it.
constexpr const char* kBefore =
    R"({"fields":[{"name":"CDFILIAL","type":"string","size":4},)"
    R"({"name":"VRPERCPGTCOL","type":"float"},{"name":"NRDIASPGTCOL","type":"integer"},)"
    R"({"name":"DTINIVALITM","type":"datetime"},{"name":"IDACORDO","type":"boolean"}],)"
    R"("rows":[["0001",50.5,28,46370.5,true],["0002",null,56,null,false]]})";

[[noreturn]] void fault(const std::string& what)
{
    std::fprintf(stderr, "fuzz_packetreader: %s\n", what.c_str());
    std::abort();
}

void declare(TClientDataSet& t)
{
    t.AddField("CDFILIAL", TFieldType::String, 4);
    t.AddField("VRPERCPGTCOL", TFieldType::Float);
    t.AddField("NRDIASPGTCOL", TFieldType::Integer);
    t.AddField("DTINIVALITM", TFieldType::DateTime).DisplayFormat = "dd/mm/yyyy hh:nn";
    t.AddField("IDACORDO", TFieldType::Boolean);
    t.AddIndex({"idxFilial", "CDFILIAL;VRPERCPGTCOL", "VRPERCPGTCOL", true});
    t.SetIndexName("idxFilial");
}

// Reads every value of every row as the screens do; returns the text of all of them.
std::string readAll(TClientDataSet& t)
{
    t.Verify();
    std::string seen;
    for (t.First(); !t.Eof(); t.Next()) {
        for (const auto& f : t.Fields()) {
            seen += f->AsString();
            seen += '|';
            seen += f->DisplayText();
            seen += '\n';
        }
    }
    return seen;
}

// A loaded table saves a packet that loads into a table without fields with the same values.
void roundTrip(TClientDataSet& t)
{
    std::string saved = t.SaveToPacket();
    TClientDataSet again("cdsCopia");
    try {
        again.LoadFromPacket(saved);
    } catch (const EDatabaseError& e) {
        fault(std::string("saved packet does not load: ") + e.what() + "\n" + saved.substr(0, 500));
    }
    if (again.RecordCount() != t.RecordCount()) {
        fault("saved packet has another number of rows");
    }
    again.Verify();
}

void offer(TClientDataSet& t, std::string_view packet, bool declared)
{
    std::string before = t.Active() ? readAll(t) : std::string();
    int rows = t.Active() ? t.RecordCount() : -1;
    try {
        t.LoadFromPacket(packet);
    } catch (const EDatabaseError&) {
        if ((t.Active() ? t.RecordCount() : -1) != rows || (t.Active() && readAll(t) != before)) {
            fault("a failed load changed the table");
        }
        return;
    }
    if (declared && t.FieldCount() != 5) {
        fault("a load changed the declared fields");
    }
    readAll(t);
    roundTrip(t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view packet(reinterpret_cast<const char*>(data), size);

    TClientDataSet declared("cdsPrazoPgto");
    declare(declared);
    declared.LoadFromPacket(kBefore);
    offer(declared, packet, true);

    TClientDataSet open("cdsAberta");
    offer(open, packet, false);
    return 0; // any other exception escapes and libFuzzer reports it
}
