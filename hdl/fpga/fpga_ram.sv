// The board's RAM on an FPGA: one port, a word a clock, read on the clock
// edge, written by byte lanes (lane 3 is bits 31:24, the byte at the word's
// address). LOW_BYTES of RAM start at address 0 and HIGH_BYTES end at
// 0x10000 (with HIGH_BYTES 0 and LOW_BYTES 65536, the whole 64 KiB map,
// which yosys puts in two UP5K SPRAMs); the words of neither window do not
// exist, and `exists` says whether `word` is one that does.
module fpga_ram #(
    parameter int LOW_BYTES = 65536,
    parameter int HIGH_BYTES = 0
) (
    input  logic        clk,
    input  logic [13:0] word,   // address bits 15:2
    input  logic        read,   // rdata holds the word a clock later
    input  logic [3:0]  write,  // lanes written
    input  logic [31:0] wdata,
    output logic [31:0] rdata,
    output logic        exists
);
  localparam int LOW_WORDS = LOW_BYTES / 4;
  localparam int HIGH_WORDS = HIGH_BYTES / 4;
  localparam int HIGH_FIRST = board_map_pkg::RAM_WORDS - HIGH_WORDS;
  localparam int LOW_BITS = $clog2(LOW_WORDS);
  localparam int HIGH_BITS = HIGH_WORDS > 1 ? $clog2(HIGH_WORDS) : 1;

  logic in_low, in_high;
  assign in_low = 32'(word) < LOW_WORDS;
  assign in_high = HIGH_WORDS != 0 && 32'(word) >= HIGH_FIRST;
  assign exists = in_low || in_high;

  logic [31:0] low_rdata, high_rdata;
  logic        read_high;

  logic [31:0] low[LOW_WORDS];
  always_ff @(posedge clk) begin
    if (in_low && write != 0) begin
      if (write[3]) low[word[LOW_BITS - 1:0]][31:24] <= wdata[31:24];
      if (write[2]) low[word[LOW_BITS - 1:0]][23:16] <= wdata[23:16];
      if (write[1]) low[word[LOW_BITS - 1:0]][15:8] <= wdata[15:8];
      if (write[0]) low[word[LOW_BITS - 1:0]][7:0] <= wdata[7:0];
    end else if (read) begin
      low_rdata <= low[word[LOW_BITS - 1:0]];
    end
    if (read) read_high <= in_high;
  end

  generate
    if (HIGH_WORDS != 0) begin : g_high
      logic [31:0] high[HIGH_WORDS];
      logic [HIGH_BITS - 1:0] high_index;
      assign high_index = HIGH_BITS'(32'(word) - HIGH_FIRST);
      always_ff @(posedge clk) begin
        if (in_high && write != 0) begin
          if (write[3]) high[high_index][31:24] <= wdata[31:24];
          if (write[2]) high[high_index][23:16] <= wdata[23:16];
          if (write[1]) high[high_index][15:8] <= wdata[15:8];
          if (write[0]) high[high_index][7:0] <= wdata[7:0];
        end else if (read) begin
          high_rdata <= high[high_index];
        end
      end
    end else begin : g_no_high
      assign high_rdata = 32'b0;
    end
  endgenerate

  assign rdata = read_high ? high_rdata : low_rdata;
endmodule
