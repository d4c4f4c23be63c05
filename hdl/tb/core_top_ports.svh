    // The ports both tops around the example core share, which
    // core_program::reset sets: the clock, reset, Status at reset, the
    // fault planted in the core, and an interrupt raised after every that
    // many retirements (0: never). Included at the head of each port list.
    input logic        clk,
    input logic        rst,
    input logic [31:0] reset_status,
    input fault_e      plant,
    input logic [31:0] irq_every
