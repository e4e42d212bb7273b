#pragma once

// The printer channel and everything that reaches it: 80-column lines with
// their automatic wrap, print statements built from items, number text,
// pictures and the page-break routine.
//
//   printer.print().text("TOTAL").at(20).amount(wide_amount_picture(), total).end();
//   printer.print().text(year).keep();          // keep-line marker
//   printer.print().end();                      // blank line
//
// The detailed pieces live in picture.h, number_text.h, printer_channel.h and
// pagination.h; this header gathers them.

#include "print/number_text.h"
#include "print/pagination.h"
#include "print/picture.h"
#include "print/printer_channel.h"
