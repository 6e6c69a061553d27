// The lines in which the drawing converter (Wendrix) reports a conversion on its standard error,
// and which the application reads back: "<prefix><text>", one per line.
#pragma once

// One kind that the output could not hold: "Wendrix: left out: 2 3-D faces".
inline constexpr char kConverterLeftOut[] = "Wendrix: left out: ";
// Why nothing was written: "Wendrix: not converted: <reason>".
inline constexpr char kConverterNotConverted[] = "Wendrix: not converted: ";
