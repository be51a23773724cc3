// Rows of a long SELECT stepped on a thread of their own while the caller writes the ones read
// before: the database's stepping and the packet's writing then run at once, on two cores.
#pragma once

#include "sqlconnection.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server {

//! A cursor over inner that answers the first rows straight from it and, from the
//! rowsBeforeThread-th on, from copies made by a thread that steps inner ahead of the caller,
//! a few hundred rows at a time. The copies hold at most kHeldBytes or so. A fault of inner
//! reaches the caller at the row where it happened. The caller may stop at any row: the thread
//! stops and is joined before inner goes. Where no thread can be started, every row is read
//! straight from inner. inner's session must not be used by anybody else until this is gone.
class ReadAheadCursor final : public SqlCursor
{
public:
    ReadAheadCursor(std::unique_ptr<SqlCursor> inner, std::vector<ColumnKind> kinds,
                    std::size_t rowsBeforeThread = kRowsBeforeThread);
    ~ReadAheadCursor() override;
    ReadAheadCursor(const ReadAheadCursor&) = delete;
    ReadAheadCursor& operator=(const ReadAheadCursor&) = delete;

    bool next() override;
    bool isNull(int column) const override;
    std::string_view text(int column) const override;
    double real(int column) const override;
    long long integer(int column) const override;
    std::optional<std::string_view> textOrNull(int column) const override;
    std::optional<double> realOrNull(int column) const override;

    //! A short list is read by the caller alone: a thread is started only past this many rows.
    static constexpr std::size_t kRowsBeforeThread = 2048;
    //! About the most the copied rows on their way hold, texts included.
    static constexpr std::size_t kHeldBytes = std::size_t{2} << 20;

private:
    struct Batch
    {
        std::vector<CopiedValue> cells; // rows × columns
        std::string texts;
        std::size_t rows = 0;
    };

    bool startThread();
    void readAhead() noexcept;
    //! Copies inner's row onto the end of batch.
    void copyRow(Batch& batch) const;
    const CopiedValue& at(int column) const;
    const CopiedValue& cell(int column, ColumnKind kind) const;

    std::unique_ptr<SqlCursor> m_inner;
    const std::vector<ColumnKind> m_kinds;
    const std::size_t m_rowsBeforeThread;
    std::size_t m_rowsRead = 0; // rows answered straight from inner

    // Batches cycle from the thread (filling) to the caller (reading) and back, in order.
    std::vector<Batch> m_batches;
    std::size_t m_batchRows = 0;  // a batch is handed over at this many rows
    std::size_t m_batchTexts = 0; // or once its texts reach this many bytes
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_filled = 0;         // batches the thread has handed over (guarded)
    std::size_t m_consumed = 0;       // batches the caller has given back (guarded)
    bool m_finished = false;          // the thread read the last row or failed (guarded)
    bool m_stopping = false;          // the caller is done: the thread stops (guarded)
    std::exception_ptr m_fault;       // what inner raised (guarded)
    const Batch* m_current = nullptr; // the caller's batch; null while reading from inner
    std::size_t m_row = 0;            // the caller's row in it
    std::thread m_thread;
};

} // namespace server
