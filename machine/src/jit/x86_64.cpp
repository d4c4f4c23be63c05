// Guest blocks translated to x86-64 code with xbyak.
//
// A block is a straight run of guest instructions from one address: it ends
// after a branch and its delay slot, before an instruction it does not
// translate (those the interpreter takes: coprocessor 0, traps, partial-word
// loads and stores, reserved encodings), before a word with a recurring
// fault, or at kMaxBlock instructions. Guest registers stay in the machine's
// state in memory, so every exit leaves that state as the interpreter would
// at the same boundary, and helpers can be called without saving anything.
//
// Every access that translated code cannot finish exactly (an address
// error, a bus error, a port under a sink that may stop, overflow, division
// by zero) leaves the block before that instruction, with the state at its
// boundary, and the interpreter takes it. A block runs only when it ends at
// or before the horizon, so interrupts, faults and limits fall exactly
// where the interpreter puts them. At its end a block looks up the next one
// and jumps to it when that one fits too.
#include <xbyak/xbyak.h>

#include <vector>

#include "translator.h"

namespace thrice::jit {

namespace {

using namespace Xbyak;
using namespace Xbyak::util;

constexpr std::size_t kMaxBlock = 64;                // guest instructions
constexpr std::size_t kCodeBytes = 4 << 20;          // the whole code buffer
constexpr std::size_t kMaxBlockBytes = 64 << 10;     // room one block may need
constexpr std::size_t kMaxBlocks = 32768;
constexpr std::uint32_t kWords = board::kRamEnd / 4;

// What the entry returns.
constexpr std::uint32_t kExitRan = 0;
constexpr std::uint32_t kExitInterpret = 1;

struct Block {
  const std::uint8_t* code;
  std::uint64_t length;  // guest instructions when it runs to its end
  std::uint32_t first_word;
  std::uint32_t end_word;  // one past the last word it covers
};

// What translated code reaches through r15.
struct Frame {
  std::uint64_t horizon;
  Machine* machine;
};

bool is_branch(Op op) {
  switch (op) {
    case Op::Jr: case Op::Jalr: case Op::Bltz: case Op::Bgez: case Op::Bltzal: case Op::Bgezal:
    case Op::J: case Op::Jal: case Op::Beq: case Op::Bne: case Op::Blez: case Op::Bgtz:
      return true;
    default:
      return false;
  }
}

bool translated(Op op) {
  switch (op) {
    case Op::Reserved: case Op::CopUnusable: case Op::Syscall: case Op::Break:
    case Op::Lwl: case Op::Lwr: case Op::Swl: case Op::Swr:
    case Op::Mfc0: case Op::Mtc0: case Op::Rfe:
      return false;
    default:
      return true;
  }
}

unsigned access_length(Op op) {
  switch (op) {
    case Op::Lw: case Op::Sw: return 4;
    case Op::Lh: case Op::Lhu: case Op::Sh: return 2;
    default: return 1;
  }
}

// Called from translated code.
bool port_store(Frame* frame, std::uint32_t port, std::uint32_t byte) {
  Machine& m = *frame->machine;
  if (Access::port_out(m, static_cast<Port>(port), static_cast<std::uint8_t>(byte))) return true;
  Access::stop_for_sink(m);
  frame->horizon = 0;
  return false;
}

void store_into_code(Frame* frame, std::uint32_t address, std::uint32_t length) {
  Access::invalidate(*frame->machine, address, length);
}

class X86Translator final : public Translator, private CodeGenerator {
 public:
  explicit X86Translator(Machine& machine)
      : CodeGenerator(kCodeBytes), machine_(machine), state_(Access::state(machine)), table_(kWords) {
    frame_.machine = &machine;
    blocks_.reserve(kMaxBlocks);
    emit_entry();
  }

  Exit run(std::uint64_t horizon) override {
    if (state_.delay_slot) return Exit::Interpret;
    const std::uint32_t pc = state_.pc;
    if (pc >= board::kRamEnd || (pc & 3) != 0) return Exit::Interpret;
    const Block* block = table_[pc >> 2];
    if (block == nullptr) block = translate(pc);
    if (block == &untranslated_ || state_.counters.instructions + block->length > horizon) return Exit::Interpret;
    frame_.horizon = horizon;
    return entry_(&frame_, block->code) == kExitRan ? Exit::Ran : Exit::Interpret;
  }

  void invalidate_word(std::uint32_t word) override {
    const std::uint32_t first = word >= kMaxBlock ? word - static_cast<std::uint32_t>(kMaxBlock) + 1 : 0;
    for (std::uint32_t w = first; w <= word; ++w) {
      const Block* b = table_[w];
      if (b == nullptr) continue;
      if (b == &untranslated_ ? w == word : b->end_word > word) table_[w] = nullptr;
    }
  }

  void flush() override {
    std::fill(table_.begin(), table_.end(), nullptr);
    blocks_.clear();
    setSize(entry_size_);
  }

 private:
  using Entry = std::uint32_t (*)(Frame*, const std::uint8_t*);

  struct Guest {
    std::uint32_t pc;
    Instruction insn;
    Op op;
  };

  // Host registers: rbx the guest state, rbp the port buffer, r12 RAM,
  // r13 the block table, r14 the code-word flags, r15 the frame.
  void emit_entry() {
    entry_ = getCurr<Entry>();
    push(rbx); push(rbp); push(r12); push(r13); push(r14); push(r15);
    sub(rsp, 8);  // calls from blocks find the stack 16-byte aligned
    mov(r15, rdi);
    mov(rbx, reinterpret_cast<std::uintptr_t>(&state_));
    mov(rbp, reinterpret_cast<std::uintptr_t>(&Access::ports(machine_)));
    mov(r12, reinterpret_cast<std::uintptr_t>(state_.bus.ram()));
    mov(r13, reinterpret_cast<std::uintptr_t>(table_.data()));
    mov(r14, reinterpret_cast<std::uintptr_t>(Access::code_words(machine_)));
    jmp(rsi);

    epilogue_ = getCurr();
    add(rsp, 8);
    pop(r15); pop(r14); pop(r13); pop(r12); pop(rbp); pop(rbx);
    ret();

    // A word nothing is translated for: back to the interpreter with the
    // pc that the chaining code holds in eax.
    untranslated_.code = getCurr();
    untranslated_.length = 0;
    write_pc(eax);
    mov(eax, kExitInterpret);
    jmp(epilogue_);
    entry_size_ = getSize();
  }

  Address gpr(unsigned index) { return dword[rbx + Access::kGpr + 4 * index]; }
  Address count() { return qword[rbx + Access::kCount]; }

  void read(const Reg32& to, unsigned index) {
    if (index == 0) {
      xor_(to, to);
    } else {
      mov(to, gpr(index));
    }
  }
  void write(unsigned index, const Reg32& from) {
    if (index != 0) mov(gpr(index), from);
  }

  // pc = `pc`, npc = pc + 4, not in a delay slot.
  void write_pc(const Reg32& pc) {
    mov(dword[rbx + Access::kPc], pc);
    add(pc, 4);
    mov(dword[rbx + Access::kNpc], pc);
    mov(byte[rbx + Access::kDelaySlot], 0);
  }

  const Block* translate(std::uint32_t pc) {
    std::vector<Guest> guests;
    bool ends_in_branch = false;
    for (std::uint32_t a = pc; guests.size() < kMaxBlock; a += 4) {
      const auto fetch = [&](std::uint32_t at) -> std::optional<Guest> {
        if (!Bus::is_ram(at, 4) || Access::recurring(machine_, at)) return std::nullopt;
        std::uint32_t word = 0;
        state_.bus.fetch(at, word);
        const Op op = decode(word);
        if (!translated(op)) return std::nullopt;
        return Guest{at, Instruction(word), op};
      };
      const auto guest = fetch(a);
      if (!guest) break;
      if (is_branch(guest->op)) {
        const auto slot = fetch(a + 4);
        if (!slot || is_branch(slot->op) || guests.size() + 2 > kMaxBlock) break;
        guests.push_back(*guest);
        guests.push_back(*slot);
        ends_in_branch = true;
        break;
      }
      guests.push_back(*guest);
    }
    if (guests.empty()) {
      table_[pc >> 2] = &untranslated_;
      Access::code_words(machine_)[pc >> 2] |= Access::kWordTranslated;
      return &untranslated_;
    }
    if (blocks_.size() == kMaxBlocks || kCodeBytes - getSize() < kMaxBlockBytes) flush();

    Block& block = blocks_.emplace_back();
    block.code = getCurr();
    block.length = guests.size();
    block.first_word = pc >> 2;
    block.end_word = block.first_word + static_cast<std::uint32_t>(guests.size());
    emit_block(guests, ends_in_branch);
    table_[pc >> 2] = &block;
    for (std::uint32_t w = block.first_word; w < block.end_word; ++w) {
      Access::code_words(machine_)[w] |= Access::kWordTranslated;
    }
    return &block;
  }

  // Out-of-line exits of one block, emitted after its straight-line code.
  struct Stub {
    Label label;
    std::size_t index;
    enum class Kind : std::uint8_t { Before, After, Invalidate, Port } kind;
    unsigned length = 0;  // Invalidate: bytes stored
    Port port{};          // Port: which
    unsigned rt = 0;      // Port: the register stored
    Label resume;         // Port: back into the block
  };

  void emit_block(const std::vector<Guest>& guests, bool ends_in_branch) {
    std::vector<std::unique_ptr<Stub>> stubs;
    const std::size_t slot = ends_in_branch ? guests.size() - 1 : guests.size();
    auto stub = [&](std::size_t index, Stub::Kind kind) -> Stub& {
      stubs.push_back(std::make_unique<Stub>());
      stubs.back()->index = index;
      stubs.back()->kind = kind;
      return *stubs.back();
    };
    auto before = [&](std::size_t index) -> Label& { return stub(index, Stub::Kind::Before).label; };

    for (std::size_t i = 0; i < guests.size(); ++i) emit_guest(guests[i], i, before, stub);

    // The end: count the block, then go on to the next block if it fits.
    add(count(), static_cast<std::uint32_t>(guests.size()));
    if (ends_in_branch) {
      mov(eax, dword[rbx + Access::kNpc]);
    } else {
      mov(eax, guests.back().pc + 4);
    }
    emit_chain();

    for (const auto& s : stubs) {
      L(s->label);
      const Guest& g = guests[s->index];
      const std::uint32_t retired = static_cast<std::uint32_t>(s->index);
      switch (s->kind) {
        case Stub::Kind::Before:
          if (retired != 0) add(count(), retired);
          if (s->index == slot) {
            // The branch has retired and written npc; the slot is next.
            mov(dword[rbx + Access::kPc], g.pc);
            mov(byte[rbx + Access::kDelaySlot], 1);
          } else {
            mov(eax, g.pc);
            write_pc(eax);
          }
          mov(eax, kExitInterpret);
          jmp(epilogue_);
          break;
        case Stub::Kind::Invalidate:
          mov(rdi, r15);
          mov(esi, eax);
          mov(edx, s->length);
          call_helper(reinterpret_cast<const void*>(&store_into_code));
          emit_exit_after(guests, s->index, slot);
          break;
        case Stub::Kind::Port: {
          Label slow;
          mov(rcx, qword[rbp + Access::kPortLength]);
          cmp(rcx, qword[rbp + Access::kPortQuiet]);
          jae(slow, T_NEAR);
          static_assert(sizeof(PortByte) == 16);
          shl(rcx, 4);
          mov(rdx, count());
          add(rdx, retired + 1);
          mov(qword[rbp + rcx + Access::kPortBytes + offsetof(PortByte, count)], rdx);
          mov(byte[rbp + rcx + Access::kPortBytes + offsetof(PortByte, port)], static_cast<std::uint8_t>(s->port));
          read(edx, s->rt);
          mov(byte[rbp + rcx + Access::kPortBytes + offsetof(PortByte, byte)], dl);
          add(qword[rbp + Access::kPortLength], 1);
          jmp(s->resume, T_NEAR);
          L(slow);
          // The sink sees the count as it stands before the storing
          // instruction retires, as under the interpreter.
          if (retired != 0) add(count(), retired);
          mov(rdi, r15);
          mov(esi, static_cast<std::uint32_t>(s->port));
          read(edx, s->rt);
          movzx(edx, dl);
          call_helper(reinterpret_cast<const void*>(&port_store));
          if (retired != 0) sub(count(), retired);
          test(al, al);
          jnz(s->resume, T_NEAR);
          emit_exit_after(guests, s->index, slot);
          break;
        }
        case Stub::Kind::After:
          emit_exit_after(guests, s->index, slot);
          break;
      }
    }
  }

  void call_helper(const void* fn) {
    mov(rax, reinterpret_cast<std::uintptr_t>(fn));
    call(rax);
  }

  // Leaves the block once guest `index` has retired, back to the machine.
  void emit_exit_after(const std::vector<Guest>& guests, std::size_t index, std::size_t slot) {
    add(count(), static_cast<std::uint32_t>(index + 1));
    if (index == slot) {
      mov(eax, dword[rbx + Access::kNpc]);
    } else {
      mov(eax, guests[index].pc + 4);
    }
    write_pc(eax);
    mov(eax, kExitRan);
    jmp(epilogue_);
  }

  // eax holds the next pc. The next block runs when it is translated and
  // ends at or before the horizon; otherwise the machine takes over there.
  void emit_chain() {
    Label leave;
    cmp(eax, board::kRamEnd);
    jae(leave);
    test(al, 3);
    jnz(leave);
    mov(rcx, qword[r13 + rax * 2]);  // the table holds one pointer per word
    test(rcx, rcx);
    jz(leave);
    mov(rdx, qword[rcx + offsetof(Block, length)]);
    add(rdx, count());
    cmp(rdx, qword[r15 + offsetof(Frame, horizon)]);
    ja(leave);
    jmp(qword[rcx + offsetof(Block, code)]);
    L(leave);
    write_pc(eax);
    mov(eax, kExitRan);
    jmp(epilogue_);
  }

  // The address of a load or store in eax.
  void effective_address(Instruction insn) {
    if (insn.rs() == 0) {
      mov(eax, static_cast<std::uint32_t>(insn.imm_signed()));
    } else {
      mov(eax, gpr(insn.rs()));
      if (insn.imm() != 0) add(eax, insn.imm_signed());
    }
  }

  // Leaves for the interpreter unless [eax, eax + length) is aligned plain
  // RAM; a port byte counts as not RAM.
  void require_ram(unsigned length, Label& fail) {
    cmp(eax, board::kRamEnd - length);
    ja(fail, T_NEAR);
    if (length > 1) {
      test(al, length - 1);
      jnz(fail, T_NEAR);
    }
    for (const Device& d : Bus::kDevices) {
      if (d.address >= board::kRamEnd) continue;
      if (length == 1) {
        cmp(eax, d.address);
      } else {
        mov(ecx, eax);
        and_(ecx, ~(length - 1));
        cmp(ecx, d.address & ~(length - 1));
      }
      je(fail, T_NEAR);
    }
  }

  template <class Before, class MakeStub>
  void emit_guest(const Guest& g, std::size_t i, Before& before, MakeStub& stub) {
    const Instruction insn = g.insn;
    const unsigned rs = insn.rs(), rt = insn.rt(), rd = insn.rd();
    auto binary = [&](auto op) {
      if (rd == 0) return;
      read(eax, rs);
      read(ecx, rt);
      op();
      write(rd, eax);
    };
    auto immediate = [&](auto op) {
      if (rt == 0) return;
      read(eax, rs);
      op();
      write(rt, eax);
    };
    auto shift = [&](auto op) {
      if (rd == 0) return;
      read(eax, rt);
      op();
      write(rd, eax);
    };
    auto shift_variable = [&](auto op) {
      if (rd == 0) return;
      read(ecx, rs);
      read(eax, rt);
      op();
      write(rd, eax);
    };
    // Branches: the next pc after the delay slot goes to npc before the
    // slot runs, so that an exit in the slot leaves it where the
    // interpreter keeps it. The link is written whether or not the branch
    // is taken, after the condition has read rs.
    auto conditional = [&](auto cmov, bool against_rt) {
      read(ecx, rs);
      if (against_rt) {
        read(edx, rt);
        cmp(ecx, edx);
      } else {
        cmp(ecx, 0);
      }
      mov(eax, g.pc + 8);
      mov(edx, insn.branch_target(g.pc));
      cmov(eax, edx);
      mov(dword[rbx + Access::kNpc], eax);
    };
    auto link = [&](unsigned index) {
      if (index != 0) mov(gpr(index), g.pc + 8);
    };
    auto set_hilo = [&] {
      mov(dword[rbx + Access::kHi], edx);
      mov(dword[rbx + Access::kLo], eax);
    };

    switch (g.op) {
      case Op::Sll: shift([&] { if (insn.shamt()) shl(eax, insn.shamt()); }); break;
      case Op::Srl: shift([&] { if (insn.shamt()) shr(eax, insn.shamt()); }); break;
      case Op::Sra: shift([&] { if (insn.shamt()) sar(eax, insn.shamt()); }); break;
      case Op::Sllv: shift_variable([&] { shl(eax, cl); }); break;
      case Op::Srlv: shift_variable([&] { shr(eax, cl); }); break;
      case Op::Srav: shift_variable([&] { sar(eax, cl); }); break;

      case Op::Mfhi: if (rd != 0) { mov(eax, dword[rbx + Access::kHi]); write(rd, eax); } break;
      case Op::Mflo: if (rd != 0) { mov(eax, dword[rbx + Access::kLo]); write(rd, eax); } break;
      case Op::Mthi: read(eax, rs); mov(dword[rbx + Access::kHi], eax); break;
      case Op::Mtlo: read(eax, rs); mov(dword[rbx + Access::kLo], eax); break;
      case Op::Mult: read(eax, rs); read(ecx, rt); imul(ecx); set_hilo(); break;
      case Op::Multu: read(eax, rs); read(ecx, rt); mul(ecx); set_hilo(); break;
      // Division by zero and INT_MIN / -1 go to the interpreter, which
      // holds what the R3000 leaves in HI and LO for them.
      case Op::Div: {
        Label& odd = before(i);
        Label ok;
        read(ecx, rt);
        test(ecx, ecx);
        jz(odd, T_NEAR);
        read(eax, rs);
        cmp(ecx, -1);
        jne(ok);
        cmp(eax, 0x80000000u);
        je(odd, T_NEAR);
        L(ok);
        cdq();
        idiv(ecx);
        set_hilo();
        break;
      }
      case Op::Divu: {
        Label& odd = before(i);
        read(ecx, rt);
        test(ecx, ecx);
        jz(odd, T_NEAR);
        read(eax, rs);
        xor_(edx, edx);
        div(ecx);
        set_hilo();
        break;
      }

      // Overflow leaves the destination as it was: the interpreter raises.
      case Op::Add:
      case Op::Sub: {
        Label& overflow = before(i);
        read(eax, rs);
        read(ecx, rt);
        if (g.op == Op::Add) {
          add(eax, ecx);
        } else {
          sub(eax, ecx);
        }
        jo(overflow, T_NEAR);
        write(rd, eax);
        break;
      }
      case Op::Addi: {
        Label& overflow = before(i);
        read(eax, rs);
        add(eax, insn.imm_signed());
        jo(overflow, T_NEAR);
        write(rt, eax);
        break;
      }
      case Op::Addu: binary([&] { add(eax, ecx); }); break;
      case Op::Subu: binary([&] { sub(eax, ecx); }); break;
      case Op::And: binary([&] { and_(eax, ecx); }); break;
      case Op::Or: binary([&] { or_(eax, ecx); }); break;
      case Op::Xor: binary([&] { xor_(eax, ecx); }); break;
      case Op::Nor: binary([&] { or_(eax, ecx); not_(eax); }); break;
      case Op::Slt: binary([&] { cmp(eax, ecx); setl(al); movzx(eax, al); }); break;
      case Op::Sltu: binary([&] { cmp(eax, ecx); setb(al); movzx(eax, al); }); break;
      case Op::Addiu: immediate([&] { add(eax, insn.imm_signed()); }); break;
      case Op::Slti: immediate([&] { cmp(eax, insn.imm_signed()); setl(al); movzx(eax, al); }); break;
      case Op::Sltiu: immediate([&] { cmp(eax, insn.imm_signed()); setb(al); movzx(eax, al); }); break;
      case Op::Andi: immediate([&] { and_(eax, insn.imm()); }); break;
      case Op::Ori: immediate([&] { or_(eax, insn.imm()); }); break;
      case Op::Xori: immediate([&] { xor_(eax, insn.imm()); }); break;
      case Op::Lui: if (rt != 0) mov(gpr(rt), insn.imm() << 16); break;

      case Op::Beq: conditional([&](const Reg32& a, const Reg32& b) { cmove(a, b); }, true); break;
      case Op::Bne: conditional([&](const Reg32& a, const Reg32& b) { cmovne(a, b); }, true); break;
      case Op::Blez: conditional([&](const Reg32& a, const Reg32& b) { cmovle(a, b); }, false); break;
      case Op::Bgtz: conditional([&](const Reg32& a, const Reg32& b) { cmovg(a, b); }, false); break;
      case Op::Bltz: conditional([&](const Reg32& a, const Reg32& b) { cmovl(a, b); }, false); break;
      case Op::Bgez: conditional([&](const Reg32& a, const Reg32& b) { cmovge(a, b); }, false); break;
      case Op::Bltzal:
        conditional([&](const Reg32& a, const Reg32& b) { cmovl(a, b); }, false);
        link(kLinkRegister);
        break;
      case Op::Bgezal:
        conditional([&](const Reg32& a, const Reg32& b) { cmovge(a, b); }, false);
        link(kLinkRegister);
        break;
      case Op::J:
      case Op::Jal:
        mov(dword[rbx + Access::kNpc], insn.jump_target(g.pc));
        if (g.op == Op::Jal) link(kLinkRegister);
        break;
      case Op::Jr:
      case Op::Jalr:
        read(eax, rs);
        mov(dword[rbx + Access::kNpc], eax);
        if (g.op == Op::Jalr) link(rd);
        break;

      case Op::Lb:
      case Op::Lbu:
      case Op::Lh:
      case Op::Lhu:
      case Op::Lw: {
        const unsigned length = access_length(g.op);
        Label& fail = before(i);
        effective_address(insn);
        require_ram(length, fail);
        switch (g.op) {
          case Op::Lb: movsx(edx, byte[r12 + rax]); break;
          case Op::Lbu: movzx(edx, byte[r12 + rax]); break;
          case Op::Lh: movzx(edx, word[r12 + rax]); rol(dx, 8); movsx(edx, dx); break;
          case Op::Lhu: movzx(edx, word[r12 + rax]); rol(dx, 8); movzx(edx, dx); break;
          default: mov(edx, dword[r12 + rax]); bswap(edx); break;
        }
        write(rt, edx);
        break;
      }
      case Op::Sb:
      case Op::Sh:
      case Op::Sw: {
        const unsigned length = access_length(g.op);
        Label& fail = before(i);
        effective_address(insn);
        Label resume;
        // A byte store to a device that takes it goes to the port buffer.
        std::vector<Stub*> ports;
        if (g.op == Op::Sb) {
          for (const Device& d : Bus::kDevices) {
            if ((d.accepts & kStoreByte) == 0) continue;
            Stub& s = stub(i, Stub::Kind::Port);
            s.port = d.port;
            s.rt = rt;
            cmp(eax, d.address);
            je(s.label, T_NEAR);
            ports.push_back(&s);
          }
        }
        require_ram(length, fail);
        read(edx, rt);
        switch (g.op) {
          case Op::Sb: mov(byte[r12 + rax], dl); break;
          case Op::Sh: rol(dx, 8); mov(word[r12 + rax], dx); break;
          default: bswap(edx); mov(dword[r12 + rax], edx); break;
        }
        // A store into a word that was decoded or translated drops what
        // was made of it, then leaves: this very block may be gone.
        Stub& code = stub(i, Stub::Kind::Invalidate);
        code.length = length;
        mov(ecx, eax);
        shr(ecx, 2);
        cmp(byte[r14 + rcx], 0);
        jne(code.label, T_NEAR);
        L(resume);
        for (Stub* s : ports) s->resume = resume;
        break;
      }
      default:
        break;
    }
  }

  static constexpr unsigned kLinkRegister = 31;

  Machine& machine_;
  Access::State& state_;
  Frame frame_{};
  std::vector<const Block*> table_;
  std::vector<Block> blocks_;
  Block untranslated_{};
  Entry entry_ = nullptr;
  const std::uint8_t* epilogue_ = nullptr;
  std::size_t entry_size_ = 0;
};

}  // namespace

bool translator_built() { return true; }

std::unique_ptr<Translator> make_translator(Machine& machine) { return std::make_unique<X86Translator>(machine); }

}  // namespace thrice::jit
