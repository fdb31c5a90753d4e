// Laying out and drawing a tree of 10,000 taxa into an SVG file, in the
// rectangular and the unrooted style (the unrooted layout runs its equal-
// daylight passes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "src/gui/tree_plot.h"
#include "tests/src/gui/tree_plot_fixture.h"
#include "zek/gui/headless/headless_drawing.h"

namespace {

// The source tree is built once, outside the timed loop. Each iteration then times the whole job:
// opening the SVG context, copying the tree, laying it out, drawing and closing.
void plotToSvg(benchmark::State& state, int type, int rotation = kRotMatchBranch) {
    const PlotTree source = tree_plot_test::randomTree(int(state.range(0)), 3);
    std::string path = (std::filesystem::temp_directory_path() / "vorn-bench-tree-plot.svg").string();
    // The settings are global and shared by these benchmarks, so they are reset before the type
    // and rotation are set; otherwise one run's choices would carry into the next.
    gPlt = TreePlotSettings();
    gPlt.type = type;
    gPlt.rotTaxLabels = rotation;
    for (auto _ : state) {
        DrawContext* context = hlCreateImageContext(HlImageKind::Svg, path, 612, 792);
        std::vector<PlotTree> trees{source};
        PlotData plot;
        plot.flags = kPlotFlagBrlensAvailable;
        std::string message;
        if (plotTreePage(context, trees, 0, plot, 0, 0, {}, &message) != 0)
            state.SkipWithError(message.c_str());
        // SkipWithError does not leave the loop, so the context is closed and the plot finalized
        // after a failed drawing too.
        hlCloseImageContext(context);
        finalizePlotDestination(plot);
    }
    std::filesystem::remove(path);
}

void BM_TreePlotRectangularSvg(benchmark::State& state) {
    plotToSvg(state, kPlotRect);
}
void BM_TreePlotUnrootedSvg(benchmark::State& state) {
    plotToSvg(state, kPlotUnrooted);
}
void BM_TreePlotUnrootedLevelLabelsSvg(benchmark::State& state) {
    plotToSvg(state, kPlotUnrooted, kRotNo);
}

// The unrooted layout alone (its equal-daylight passes), at several sizes
// to show how its time grows with the tips.
void BM_UnrootedLayout(benchmark::State& state) {
    const PlotTree source = tree_plot_test::randomTree(int(state.range(0)), 3);
    gPlt = TreePlotSettings();
    for (auto _ : state) {
        // A fresh copy each time, since derooting and ordering work on the tree handed to them;
        // the copying is part of the measured time.
        PlotTree tree = source;
        PlotData plot;
        initPlotTypeFlags(plot, kPlotUnrooted);
        plot.drawWidth = plot.drawHeight = 1;
        derootPlotTree(tree);
        orderUnrootedTree(tree);
        std::string message;
        int passes = 0;
        if (prepareUnrootedPlot(tree, plot, true, &message, &passes) != 0)
            state.SkipWithError(message.c_str());
        // Assigned, not added up: the counter shows the last iteration's passes.
        state.counters["passes"] = passes;
    }
}

// The first three sizes double, so quadratic growth would show as about four times the time per
// step, and 25 times from 2000 to 10000.
BENCHMARK(BM_UnrootedLayout)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TreePlotRectangularSvg)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreePlotUnrootedSvg)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TreePlotUnrootedLevelLabelsSvg)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
