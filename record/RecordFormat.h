#pragma once

// What a recording holds: one CSV line per good packet, or every byte the
// port read, as it came.
enum class RecordFormat { Csv, Raw };
