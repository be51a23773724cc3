// The answer of a load read while it arrives. The envelope's opening and P0's header are found by
// a byte walk (they are short); P0's rows are cut as ReadPacket cuts a large packet, so that the
// same bytes give the same slices whatever pieces they came in; what follows P0 is small and kept
// until the end. While the answer is small its bytes are all kept, so that a fault found in it is
// still reported by the usual whole-answer path, in its terms.
#include "resultstream.h"

#include "clientdataset.h"
#include "errors.h"
#include "packetparser.h"

#include <atomic>
#include <mutex>

namespace platform {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

//! The bytes of an answer's start kept for the message of one that turns out broken.
constexpr std::size_t kStartBytes = 256;
//! A kept buffer larger than this is given back when the next answer starts.
constexpr std::size_t kKeptCapacity = std::size_t{16} << 20;

//! The envelope's opening up to P0's '{', blanks allowed between the tokens.
constexpr std::string_view kOpening[] = {"{", "\"result\"", ":", "[", "{"};

} // namespace

class TResultStream::TImpl
{
public:
    TImpl(std::vector<TPacketField> expected, std::string tableName) : parser(tableName)
    {
        reset(std::move(expected), std::move(tableName));
    }

    void reset(std::vector<TPacketField> expectedFields, std::string tableName);
    bool feed(const char* data, std::size_t size);
    void finish();

    enum class Stage
    {
        Opening, //!< before P0's '{'
        Header,  //!< P0's header, before the '[' of its rows
        Rows,
        Tail, //!< after P0's '}'
        Done,
        Whole,  //!< kept whole for the usual path
        Failed, //!< a fault that can no longer go to the usual path
    };

    std::vector<TPacketField> expected;
    std::string table;
    TPacketSlicing slicing;
    TPacketParser parser;
    TColumnStore spare;
    std::vector<std::string> others;

    Stage stage = Stage::Opening;
    std::string body;      //!< the bytes not yet read (all of them while keepAll)
    std::string start;     //!< the answer's first kStartBytes bytes
    bool keepAll = true;   //!< no byte was dropped yet
    std::size_t scan = 0;  //!< where the opening or header walk goes on
    std::size_t token = 0; //!< the opening: the token being matched, and how far
    std::size_t tokenAt = 0;
    std::size_t packetStart = 0; //!< P0's '{'
    int depth = 0;               //!< the header walk, from P0's '{' on
    bool inText = false;
    bool escaped = false;
    std::size_t textStart = 0;
    int afterRows = 0;        //!< 1: "rows" was a member's key at depth 1, 2: and ':' came
    std::size_t rowsFrom = 0; //!< the first row not read yet
    std::size_t searchAt = 0; //!< where the next cut's ']' is looked for
    bool firstSlice = true;
    std::size_t tailFrom = 0; //!< right after P0's '}'
    std::exception_ptr failure;

    mutable std::mutex rowsMutex; //!< the parser's store, read by firstRows() on another thread
    std::atomic<std::size_t> rowsRead{0};

private:
    void walkOpening();
    void walkHeader();
    void readSlices();
    void readFinalSlice();
    void readTail();
    //! A fault in the answer: read whole when every byte is still there, else final.
    void fault(std::exception_ptr e);
    //! The answer has not the layout the slices need (or is broken): read whole.
    void readWholeInstead();
    void dropReadBytes();
    //! Reads the rows from rowsFrom to cut where they lie in body.
    TSliceRead readSlice(std::size_t cut);
};

void TResultStream::TImpl::reset(std::vector<TPacketField> expectedFields, std::string tableName)
{
    expected = std::move(expectedFields);
    table = std::move(tableName);
    {
        const std::lock_guard lock(rowsMutex);
        parser.restart(table);
    }
    others.clear();
    stage = Stage::Opening;
    if (body.capacity() > kKeptCapacity) {
        body = std::string();
    }
    body.clear();
    start.clear();
    keepAll = true;
    scan = token = tokenAt = packetStart = textStart = rowsFrom = searchAt = tailFrom = 0;
    depth = 0;
    inText = escaped = false;
    afterRows = 0;
    firstSlice = true;
    failure = nullptr;
    rowsRead = 0;
}

bool TResultStream::TImpl::feed(const char* data, std::size_t size)
{
    if (stage == Stage::Failed) {
        return false;
    }
    if (start.size() < kStartBytes) {
        start.append(data, std::min(size, kStartBytes - start.size()));
    }
    body.append(data, size);
    try {
        if (stage == Stage::Opening) {
            walkOpening();
        }
        if (stage == Stage::Header) {
            walkHeader();
        }
        if (stage == Stage::Rows) {
            readSlices();
        }
    } catch (const EDatabaseError&) {
        fault(std::current_exception());
    }
    if (stage == Stage::Rows) {
        dropReadBytes();
    }
    return stage != Stage::Failed;
}

void TResultStream::TImpl::walkOpening()
{
    for (; scan < body.size(); ++scan) {
        const char c = body[scan];
        if (tokenAt == 0 && isBlank(c)) {
            continue;
        }
        if (c != kOpening[token][tokenAt]) {
            readWholeInstead(); // an error envelope, another member first, an empty result...
            return;
        }
        if (++tokenAt == kOpening[token].size()) {
            tokenAt = 0;
            if (++token == std::size(kOpening)) {
                packetStart = scan;
                stage = Stage::Header;
                return;
            }
        }
    }
}

void TResultStream::TImpl::walkHeader()
{
    // As FindRowsArray: the key "rows" of P0's object, aware of texts.
    for (; scan < body.size(); ++scan) {
        if (scan - packetStart > kPacketHeadBytes) {
            readWholeInstead();
            return;
        }
        const char c = body[scan];
        if (inText) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inText = false;
                afterRows = depth == 1 && std::string_view(body).substr(textStart,
                                                                        scan - textStart) == "rows"
                                ? 1
                                : 0;
            }
            continue;
        }
        if (isBlank(c)) {
            continue;
        }
        if (afterRows == 1) {
            afterRows = c == ':' ? 2 : 0;
            if (afterRows == 2) {
                continue;
            }
        } else if (afterRows == 2) {
            if (c != '[') {
                readWholeInstead();
                return;
            }
            const std::lock_guard lock(rowsMutex);
            parser.readHead(std::string_view(body).substr(packetStart, scan + 1 - packetStart),
                            expected, std::move(spare));
            rowsFrom = scan + 1;
            searchAt = rowsFrom + slicing.sliceBytes;
            stage = Stage::Rows;
            return;
        }
        if (c == '"') {
            inText = true;
            textStart = scan + 1;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

TSliceRead TResultStream::TImpl::readSlice(std::size_t cut)
{
    const std::lock_guard lock(rowsMutex);
    const TSliceRead read = parser.readSliceInPlace(body, rowsFrom, cut, firstSlice, true, 0);
    rowsRead = parser.store().rowCount();
    return read;
}

void TResultStream::TImpl::readSlices()
{
    // The cuts of ReadPacket's slices: the ',' after the first ']' past about sliceBytes of rows.
    while (searchAt < body.size()) {
        const TRowsArray rows{rowsFrom, body.size()};
        const std::size_t cut = NextRowCut(body, searchAt, rows, 0);
        if (cut == body.size()) {
            // No cut yet: a ']' at the end may still get its ','.
            std::size_t last = body.size();
            while (last > searchAt && isBlank(body[last - 1])) {
                --last;
            }
            searchAt = last > searchAt && body[last - 1] == ']' ? last - 1 : body.size();
            return;
        }
        const TSliceRead read = readSlice(cut);
        if (read.kind == TSliceRead::Kind::Unclosed) {
            searchAt = cut + 1; // the ']' was a text's
            continue;
        }
        firstSlice = false;
        if (read.kind == TSliceRead::Kind::ObjectEnd) {
            tailFrom = rowsFrom + read.objectEnd + 1;
            stage = Stage::Tail;
            return;
        }
        rowsFrom = cut + 1;
        searchAt = rowsFrom + slicing.sliceBytes;
    }
}

void TResultStream::TImpl::dropReadBytes()
{
    // While the answer is small every byte stays, for the usual path to read should it be bad.
    if (keepAll && body.size() < slicing.fromBytes) {
        return;
    }
    // The byte before the rows left (a ',') stays: it stands in for a bracket while they are read.
    keepAll = false;
    body.erase(0, rowsFrom - 1);
    searchAt -= rowsFrom - 1;
    rowsFrom = 1;
}

void TResultStream::TImpl::fault(std::exception_ptr e)
{
    if (keepAll) {
        readWholeInstead();
        return;
    }
    stage = Stage::Failed;
    failure = std::move(e);
    body = std::string();
}

void TResultStream::TImpl::readWholeInstead()
{
    if (!keepAll) {
        // The bytes read are gone: the start of the answer tells the usual path it is broken.
        body = start;
    }
    stage = Stage::Whole;
    const std::lock_guard lock(rowsMutex);
    parser.restart(table);
    rowsRead = 0;
}

void TResultStream::TImpl::finish()
{
    try {
        if (stage == Stage::Rows) {
            readFinalSlice();
        }
        if (stage == Stage::Tail) {
            readTail();
        }
    } catch (const EDatabaseError&) {
        fault(std::current_exception());
    }
    if (stage == Stage::Opening || stage == Stage::Header) {
        readWholeInstead(); // it ended before its rows
    }
    if (stage == Stage::Failed) {
        std::rethrow_exception(failure);
    }
}

void TResultStream::TImpl::readFinalSlice()
{
    // The rest of the rows, then the end of P0 and of the envelope. A body that does not end
    // as an envelope ends was cut short: the rows read from it are not to be judged.
    std::size_t last = body.size();
    while (last > rowsFrom && isBlank(body[last - 1])) {
        --last;
    }
    if (last == rowsFrom || body[last - 1] != '}') {
        readWholeInstead();
        return;
    }
    const TSliceRead read = readSlice(body.size());
    if (read.kind != TSliceRead::Kind::ObjectEnd) {
        readWholeInstead(); // cut short inside its rows
        return;
    }
    tailFrom = rowsFrom + read.objectEnd + 1;
    stage = Stage::Tail;
}

void TResultStream::TImpl::readTail()
{
    // What follows P0 is checked as the whole path checks the envelope, with P0 standing in as {}.
    std::string rest = R"({"result":[{})";
    rest.reserve(rest.size() + body.size() - tailFrom + kJsonPadding);
    rest.append(std::string_view(body).substr(tailFrom));
    const TEnvelope envelope = ReadEnvelope(rest);
    if (envelope.kind != TEnvelope::Kind::Result) {
        readWholeInstead();
        return;
    }
    others =
        SplitJsonArray(std::string_view(rest).substr(envelope.resultOffset, envelope.resultSize));
    others.erase(others.begin());
    stage = Stage::Done;
    body.clear();
}

TResultStream::TResultStream(std::vector<TPacketField> expected, std::string tableName)
    : m_impl(std::make_unique<TImpl>(std::move(expected), std::move(tableName)))
{
}

TResultStream::~TResultStream() = default;

void TResultStream::reset(std::vector<TPacketField> expected, std::string tableName)
{
    m_impl->reset(std::move(expected), std::move(tableName));
}

void TResultStream::recycle(TColumnStore&& store)
{
    store.clearRows();
    m_impl->spare = std::move(store);
}

void TResultStream::setSlicing(const TPacketSlicing& slicing)
{
    m_impl->slicing = slicing;
}

bool TResultStream::feed(const char* data, std::size_t size)
{
    return m_impl->feed(data, size);
}

void TResultStream::finish()
{
    m_impl->finish();
}

bool TResultStream::keptWhole() const
{
    return m_impl->stage == TImpl::Stage::Whole;
}

std::string TResultStream::takeBody()
{
    std::string body = std::move(m_impl->body);
    if (body.capacity() - body.size() < kJsonPadding) {
        body.reserve(body.size() + kJsonPadding);
    }
    m_impl->body = std::string();
    return body;
}

bool TResultStream::readWhole(std::string&& result)
{
    std::vector<std::string> packets = SplitJsonArray(std::move(result));
    if (packets.empty()) {
        return false;
    }
    TColumnStore rows =
        ReadPacket(TJsonText::disposable(packets.front()), m_impl->expected, m_impl->table);
    {
        const std::lock_guard lock(m_impl->rowsMutex);
        m_impl->rowsRead = rows.rowCount();
        m_impl->parser.keepStore(std::move(rows));
    }
    packets.erase(packets.begin());
    m_impl->others = std::move(packets);
    return true;
}

std::size_t TResultStream::heldBytes() const
{
    return m_impl->body.size();
}

std::exception_ptr TResultStream::failure() const
{
    return m_impl->failure;
}

std::size_t TResultStream::rowsRead() const
{
    return m_impl->rowsRead;
}

TColumnStore TResultStream::firstRows(std::size_t maxRows) const
{
    const std::lock_guard lock(m_impl->rowsMutex);
    return m_impl->parser.store().firstRows(maxRows);
}

TColumnStore TResultStream::takeRows()
{
    const std::lock_guard lock(m_impl->rowsMutex);
    return m_impl->parser.takeStore();
}

std::vector<std::string> TResultStream::takeOtherElements()
{
    return std::move(m_impl->others);
}

} // namespace platform
