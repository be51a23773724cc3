/*
 * Reads rows from another cursor, at first directly and, once a set number has been read, through
 * a thread that copies them ahead in batches. The batches form a ring: the thread fills slot
 * m_filled % kBatches and the caller reads slot m_consumed % kBatches. The mutex guards the
 * counters and the end, stop and fault state, while a batch's contents are used without it because
 * a slot belongs to one side at a time. The accessors ask the inner cursor until there is a
 * current batch, then answer from its copied cells.
 */
#include "readaheadcursor.h"

#include <algorithm>
#include <cassert>
#include <system_error>

namespace server {

namespace {

// Four batches: one the caller reads, one the thread fills and two on their way, so that
// neither side waits for the other while both keep pace.
constexpr std::size_t kBatches = 4;

} // namespace

ReadAheadCursor::ReadAheadCursor(std::unique_ptr<SqlCursor> inner, std::vector<ColumnKind> kinds,
                                 std::size_t rowsBeforeThread)
    : m_inner(std::move(inner)), m_kinds(std::move(kinds)), m_rowsBeforeThread(rowsBeforeThread)
{
}

ReadAheadCursor::~ReadAheadCursor()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            // Set under the mutex, or the thread could test its condition, miss the notification
            // and sleep on while join() waits.
            m_stopping = true;
        }
        m_changed.notify_all();
        // The thread looks at m_stopping only between batches, so this waits for the batch
        // underway.
        m_thread.join();
    }
}

bool ReadAheadCursor::startThread()
{
    // Half of what the batches may hold goes to their cells, half to their texts.
    const std::size_t share = kHeldBytes / kBatches / 2;
    const std::size_t rowBytes = std::max<std::size_t>(1, m_kinds.size()) * sizeof(CopiedValue);
    m_batchRows = std::max<std::size_t>(1, share / rowBytes);
    m_batchTexts = share;
    m_batches.resize(kBatches);
    for (Batch& batch : m_batches) {
        batch.cells.resize(m_batchRows * m_kinds.size());
        batch.texts.reserve(m_batchTexts);
    }
    try {
        m_thread = std::thread([this] { readAhead(); });
        return true;
    } catch (const std::system_error&) { // no thread to be had: the caller reads on alone
        m_batches.clear();
        return false;
    }
}

bool ReadAheadCursor::next()
{
    if (!m_thread.joinable()) {
        // With m_rowsBeforeThread at 100, the 101st call starts the thread, which goes on from row
        // 101; from then on only the thread advances m_inner.
        if (m_rowsRead != m_rowsBeforeThread || !startThread()) {
            if (!m_inner->next()) {
                return false;
            }
            ++m_rowsRead;
            return true;
        }
    }
    if (m_current && ++m_row < m_current->rows) {
        return true;
    }
    std::unique_lock lock(m_mutex);
    if (m_current) {
        // Gives the slot back for refilling, so views returned by text() for its rows end here.
        m_current = nullptr;
        ++m_consumed;
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return m_filled > m_consumed || m_finished; });
    // Tested before the fault and the end, so that batches still waiting are handed out first.
    if (m_filled > m_consumed) {
        m_current = &m_batches[m_consumed % kBatches];
        m_row = 0;
        return true;
    }
    if (m_fault) {
        std::rethrow_exception(m_fault);
    }
    return false;
}

void ReadAheadCursor::readAhead() noexcept
{
    Batch* batch = nullptr;
    try {
        for (bool more = true; more;) {
            {
                std::unique_lock lock(m_mutex);
                // The batch being read still counts as held: with 6 filled and 2 consumed the
                // thread waits, since slot 6 % 4 = 2 is the caller's.
                m_changed.wait(lock,
                               [this] { return m_filled - m_consumed < kBatches || m_stopping; });
                if (m_stopping) {
                    return;
                }
                batch = &m_batches[m_filled % kBatches];
            }
            batch->rows = 0;
            batch->texts.clear();
            // The inner cursor is advanced last, so a full batch never takes a row it cannot
            // store. The text limit is tested before each row, so one row's texts may exceed it.
            while (batch->rows < m_batchRows && batch->texts.size() < m_batchTexts &&
                   (more = m_inner->next())) {
                copyRow(*batch);
            }
            {
                std::lock_guard lock(m_mutex);
                // A result that ended exactly with the previous batch leaves this one empty, and
                // the caller must never be given an empty batch.
                if (batch->rows > 0) {
                    ++m_filled;
                }
                m_finished = !more;
            }
            // Already counted; a later fault must not count it again.
            batch = nullptr;
            m_changed.notify_all();
        }
    } catch (...) {
        // The rows read before the fault go first, so the caller meets it where it happened.
        {
            std::lock_guard lock(m_mutex);
            if (batch && batch->rows > 0) {
                ++m_filled;
            }
            m_fault = std::current_exception();
            m_finished = true;
        }
        m_changed.notify_all();
    }
}

void ReadAheadCursor::copyRow(Batch& batch) const
{
    m_inner->copyRow(m_kinds, &batch.cells[batch.rows * m_kinds.size()], batch.texts);
    ++batch.rows;
}

const CopiedValue& ReadAheadCursor::at(int column) const
{
    assert(m_current && static_cast<std::size_t>(column) < m_kinds.size());
    // Cells lie row after row: with 3 columns, column 1 of row 2 is cell 7.
    return m_current->cells[m_row * m_kinds.size() + static_cast<std::size_t>(column)];
}

const CopiedValue& ReadAheadCursor::cell(int column, ColumnKind kind) const
{
    assert(m_kinds[static_cast<std::size_t>(column)] == kind); // read as it was copied
    (void)kind;
    return at(column);
}

bool ReadAheadCursor::isNull(int column) const
{
    if (!m_current) {
        return m_inner->isNull(column);
    }
    return at(column).null;
}

std::string_view ReadAheadCursor::text(int column) const
{
    return textOrNull(column).value_or(std::string_view());
}

std::optional<std::string_view> ReadAheadCursor::textOrNull(int column) const
{
    if (!m_current) {
        return m_inner->textOrNull(column);
    }
    const CopiedValue& c = cell(column, ColumnKind::Text);
    if (c.null) {
        return std::nullopt;
    }
    // Cells keep offsets rather than pointers, so they stay right when the batch's text grows and
    // moves.
    return std::string_view(m_current->texts).substr(c.offset, c.length);
}

double ReadAheadCursor::real(int column) const
{
    if (!m_current) {
        return m_inner->real(column);
    }
    return cell(column, ColumnKind::Real).real;
}

std::optional<double> ReadAheadCursor::realOrNull(int column) const
{
    if (!m_current) {
        return m_inner->realOrNull(column);
    }
    const CopiedValue& c = cell(column, ColumnKind::Real);
    return c.null ? std::nullopt : std::optional(c.real);
}

long long ReadAheadCursor::integer(int column) const
{
    if (!m_current) {
        return m_inner->integer(column);
    }
    return cell(column, ColumnKind::Integer).integer;
}

} // namespace server
