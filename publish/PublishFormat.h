#pragma once

// How a batch of packets is written into its message: one JSON object with
// an array per field, or one InfluxDB line-protocol line per packet.
enum class PublishFormat { Json, Influx };
