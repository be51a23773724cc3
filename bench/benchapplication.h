// The main of a benchmark whose code needs a Qt application object (grids, charts, widgets drawn
// into images): no window is shown.
#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

namespace bench {

//! Runs the benchmarks the command line selects inside an offscreen QApplication; beforeExit,
//! where given, runs after them while that object still exists. Returns main's exit code.
inline int RunInOffscreenApplication(int argc, char** argv,
                                     const std::function<void()>& beforeExit = {})
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    return 0;
}

//! The one T of a benchmark program, kept between benchmarks; reset it in beforeExit when T
//! holds widgets, which must go before the application object.
template <typename T> std::unique_ptr<T>& Kept()
{
    static std::unique_ptr<T> kept;
    return kept;
}

//! Kept<T>(), made on first use so that a filtered run builds only what it measures.
template <typename T> T& MadeOnFirstUse()
{
    std::unique_ptr<T>& kept = Kept<T>();
    if (!kept)
        kept = std::make_unique<T>();
    return *kept;
}

} // namespace bench
