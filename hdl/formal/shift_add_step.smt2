; One step of the shift-and-add product that mips1_unit_check.sv keeps
; beside the divider: if G = D * Q before the step, then after it (G
; doubled and D added for a 1 bit, Q doubled and the bit added) G = D * Q
; still, in the 64 bits the ghosts hold. With G = Q = 0 at the start, G is
; D times the quotient bits made so far at every step. Unsatisfiable is
; proven.
(set-logic QF_BV)
(declare-fun d () (_ BitVec 32))
(declare-fun q () (_ BitVec 64))
(declare-fun g () (_ BitVec 64))
(declare-fun bit () Bool)
(define-fun divisor () (_ BitVec 64) ((_ zero_extend 32) d))
(assert (= g (bvmul divisor q)))
(assert (not (= (bvadd g g (ite bit divisor #x0000000000000000))
                (bvmul divisor (bvadd q q (ite bit #x0000000000000001 #x0000000000000000))))))
(check-sat)
