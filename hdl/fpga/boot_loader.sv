// The boot loader: takes an image from the serial line into RAM and starts
// the core. What the host sends (`thrice load`), numbers big-endian:
//
//   "TLD1"                         stops the core and starts a load: all of
//                                  RAM is cleared, a word a clock
//   'W' address[4] length[4] bytes  writes `length` bytes from `address`
//   'G' tick[4] sum[4]             starts the core from reset if `sum` is
//                                  the sum of every byte written, with the
//                                  interrupt line raised after every `tick`
//                                  retirements (0 never)
//
// A byte received while the core runs stops it (the core is held in reset)
// and may begin the next load. A record that does not parse, a byte outside
// RAM or over a port, a wrong sum, or a byte that arrives before the last
// one is written (RAM still being cleared below it) ends the load with
// `failed` set and the core stopped, and so does a line silent for
// 2^IDLE_LOG2 clocks in the middle of a load (a host that gave up); the
// next "TLD1" starts again. Bytes
// are written in the order sent; the clear runs ahead of them from address
// 0, far faster than bytes arrive.
module boot_loader #(
    parameter int LOW_BYTES = 65536,  // the RAM windows, as fpga_ram's
    parameter int HIGH_BYTES = 0,
    parameter int RESET_CLOCKS = 40,  // the core's reset, long enough to clear its register file
    parameter int IDLE_LOG2 = 20
) (
    input  logic        clk,
    input  logic        rst,
    input  logic        rx_valid,
    input  logic [7:0]  rx_data,

    // RAM, while the core is stopped.
    output logic        mem_write,
    output logic [13:0] mem_word,
    output logic [3:0]  mem_lanes,
    output logic [31:0] mem_wdata,

    output logic        core_reset,  // the core is stopped
    output logic [31:0] tick,
    output logic        failed,      // the last load was refused
    output logic        loading
);
  typedef enum logic [3:0] {
    S_IDLE,      // waiting for the magic; the core runs if `running`
    S_TAG,
    S_ADDRESS,
    S_LENGTH,
    S_DATA,
    S_TICK,
    S_SUM,
    S_FINISH,    // waiting for the clear and the last byte, then reset
    S_RESET
  } state_e;

  state_e      state;
  logic [1:0]  magic_index, field_index;
  logic [23:0] field;  // the bytes of a number so far
  logic [31:0] address, length, sum, tick_next;
  logic        running;
  logic [14:0] clear_word;   // the next word to clear; 16384 when done
  logic        clearing;
  logic        pending;      // a received byte waits to be written
  logic [15:0] pending_address;
  logic [7:0]  pending_byte;
  logic [7:0]  reset_left;
  logic [IDLE_LOG2:0] silent;  // clocks since the last byte of a load

  logic [31:0] field_next;
  assign field_next = {field[23:0], rx_data};

  function automatic logic [7:0] magic_byte(logic [1:0] index);
    case (index)
      2'd0: magic_byte = "T";
      2'd1: magic_byte = "L";
      2'd2: magic_byte = "D";
      default: magic_byte = "1";
    endcase
  endfunction

  // The pending byte goes to RAM once the clear is past its word; until
  // then the clear has the port.
  logic write_pending;
  assign write_pending = pending && (!clearing || {1'b0, pending_address[15:2]} < clear_word);
  assign mem_write = write_pending || clearing;
  assign mem_word = write_pending ? pending_address[15:2] : clear_word[13:0];
  assign mem_lanes = write_pending ? 4'b1000 >> pending_address[1:0] : 4'b1111;
  assign mem_wdata = write_pending ? {4{pending_byte}} : 32'b0;

  assign core_reset = !running;
  assign loading = state != S_IDLE;

  // Only RAM takes a loaded byte: not the ports, not above 0xFFEF, not
  // between the windows.
  logic byte_allowed;
  assign byte_allowed = address < 32'h0000_FFF0 && address != 32'h0000_0FF0
                     && (address < 32'(LOW_BYTES) || address >= 32'h0001_0000 - 32'(HIGH_BYTES));

  always_ff @(posedge clk) begin
    if (rst) begin
      state <= S_IDLE;
      magic_index <= 2'd0;
      running <= 1'b0;
      failed <= 1'b0;
      clearing <= 1'b0;
      clear_word <= 15'd0;
      pending <= 1'b0;
      tick <= 32'd0;
      sum <= 32'd0;
      silent <= '0;
    end else begin
      if (write_pending) pending <= 1'b0;
      else if (clearing) begin
        clear_word <= clear_word + 15'd1;
        if (clear_word == 15'd16383) clearing <= 1'b0;
      end

      silent <= rx_valid || state == S_IDLE || state == S_FINISH || state == S_RESET ? '0 : silent + 1'b1;
      if (rx_valid) begin
        running <= 1'b0;
        field <= field_next[23:0];
        field_index <= field_index + 2'd1;
        case (state)
          S_IDLE: begin
            if (rx_data == magic_byte(magic_index)) begin
              magic_index <= magic_index + 2'd1;
              if (magic_index == 2'd3) begin
                state <= S_TAG;
                failed <= 1'b0;
                clearing <= 1'b1;
                clear_word <= 15'd0;
                sum <= 32'd0;
              end
            end else begin
              magic_index <= rx_data == magic_byte(2'd0) ? 2'd1 : 2'd0;
            end
          end
          S_TAG: begin
            field_index <= 2'd0;
            if (rx_data == "W") state <= S_ADDRESS;
            else if (rx_data == "G") state <= S_TICK;
            else begin failed <= 1'b1; state <= S_IDLE; magic_index <= 2'd0; end
          end
          S_ADDRESS: if (field_index == 2'd3) begin address <= field_next; state <= S_LENGTH; end
          S_LENGTH: if (field_index == 2'd3) begin
            length <= field_next;
            state <= field_next == 0 ? S_TAG : S_DATA;
          end
          S_DATA: begin
            if ((pending && !write_pending) || !byte_allowed) begin
              failed <= 1'b1; state <= S_IDLE; magic_index <= 2'd0;
            end else begin
              pending <= 1'b1;
              pending_address <= address[15:0];
              pending_byte <= rx_data;
              sum <= sum + {24'b0, rx_data};
              address <= address + 32'd1;
              length <= length - 32'd1;
              if (length == 32'd1) state <= S_TAG;
            end
          end
          S_TICK: if (field_index == 2'd3) begin tick_next <= field_next; state <= S_SUM; end
          S_SUM: if (field_index == 2'd3) begin
            if (field_next == sum) state <= S_FINISH;
            else begin failed <= 1'b1; state <= S_IDLE; magic_index <= 2'd0; end
          end
          default: begin
            // A byte during the reset ends the load.
            failed <= 1'b1; state <= S_IDLE; magic_index <= 2'd0;
          end
        endcase
      end else if (silent[IDLE_LOG2]) begin
        failed <= 1'b1;
        state <= S_IDLE;
        magic_index <= 2'd0;
      end else if (state == S_FINISH && !clearing && !pending) begin
        state <= S_RESET;
        reset_left <= 8'(RESET_CLOCKS);
      end else if (state == S_RESET) begin
        reset_left <= reset_left - 8'd1;
        if (reset_left == 8'd1) begin
          state <= S_IDLE;
          magic_index <= 2'd0;
          tick <= tick_next;
          running <= 1'b1;
        end
      end
    end
  end
endmodule
