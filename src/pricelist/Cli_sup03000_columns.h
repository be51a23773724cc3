// The columns of the consultation screen's two views as the screen designs them, and the rules
// that show or hide some of them when the screen opens. Plain data, so that tests and benchmarks
// read the same tables as the screen.
#pragma once

#include <span>

namespace Cli_sup03000 {

//! One column of a view's grid: field, design width (0: from the field), read-only, typical
//! content, title when not the field's label.
struct TViewColumn
{
    const char* field;
    int width;
    bool readOnly;
    const char* sample;
    const char* title = nullptr;
    bool titleRight = false;
};

//! The product view's columns, in design order.
std::span<const TViewColumn> produtoColumns();
//! The supplier view's columns, in design order.
std::span<const TViewColumn> fornecedorColumns();

//! A column the screen shows or hides in both views when it opens.
struct TColumnVisibility
{
    const char* field;
    bool visible;
};

//! The columns that the branch mode decides: one table outside branch mode (the region's prices
//! compared), one in branch mode (the processing branch's own prices).
std::span<const TColumnVisibility> branchModeVisibility(bool moduFili);
//! The columns shown only when the procurement parameters do not use the supplier-side
//! consultation (IDUTILCONSSOLIOL "N").
std::span<const char* const> olColumns();

} // namespace Cli_sup03000
