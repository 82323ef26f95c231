// The checks before a plan's changes: the step's own look at each write and
// exchange (StepHooks::check), which may amend the plan, and the engine's
// look at every file whose content the plan relies on.
#include <map>
#include <set>
#include <utility>

#include "platform/step_plan_disk.h"
#include "platform/step_plan_file.h"
#include "platform/step_plan_run.h"

namespace plan_engine {

namespace {

// A step's own check that keeps amending the plan (a list that keeps growing)
// gives up after this many rounds and stops.
constexpr int kMaxAmendments = 16;

// The step's own check of an action and the engine's of its contents. An
// amended plan (actions added at or after `resume`) is flattened again and
// recorded anew, after the changes so far are durable; `next` then points at
// the first change of action `resume`.
Checked CheckAction(Execution& e, std::size_t action, std::size_t resume, std::string& differing,
                    bool amended = false) {
  StepPlan& plan = *e.plan;
  const PlanAction& a = plan.actions[action];
  if (a.op != PlanAction::kWrite && a.op != PlanAction::kExchange) return Checked::kHolds;
  if (e.hooks->check != nullptr || amended) {
    StepCheck checked = amended ? StepCheck::kAmended : e.hooks->check(e.hooks->context, plan, action);
    switch (checked) {
      case StepCheck::kHolds:
        break;
      case StepCheck::kAmended: {
        if (++e.amendments > kMaxAmendments) {
          differing = a.name;
          return Checked::kRefused;
        }
        SyncAllDirty(e);
        e.primitives = FlattenPlan(plan);
        e.next = 0;
        while (e.next < e.primitives.size() && e.primitives[e.next].action < resume) ++e.next;
        if (e.primitives.size() > 1 || e.recorded) {
          WritePlanFile(plan, plan.file, e.recorded);
          e.recorded = true;
        }
        return Checked::kAmended;
      }
      case StepCheck::kChanged:
        differing = a.name;
        return Checked::kRefused;
    }
  }
  return ContentsHold(plan.actions[action], differing) ? Checked::kHolds : Checked::kRefused;
}

// The checks before the step's first change that cannot be taken back: the
// step's own look at each write and exchange still to come, and every file
// whose content the rest of the plan relies on, as it must be now.
Checked CheckRest(Execution& e, std::size_t from, std::size_t& refusedAction, std::string& differing) {
  StepPlan& plan = *e.plan;
  for (std::size_t i = from; i < plan.actions.size(); ++i) {
    const PlanAction& a = plan.actions[i];
    if (a.op != PlanAction::kWrite && a.op != PlanAction::kExchange) continue;
    if (e.hooks->check != nullptr) {
      StepCheck checked = e.hooks->check(e.hooks->context, plan, i);
      if (checked == StepCheck::kAmended) {
        // Recorded anew once the checks that follow hold.
        return CheckAction(e, i, from, differing, true);
      }
      if (checked == StepCheck::kChanged) {
        refusedAction = i;
        differing = a.name;
        return Checked::kRefused;
      }
    }
    if (a.op == PlanAction::kWrite && !a.after.Known() && !ContentsHold(a, differing)) {
      refusedAction = i;
      return Checked::kRefused;
    }
  }
  // Only the names whose content the plan tracks are looked at, each as the
  // first of the remaining actions that touches it has it.
  std::set<std::string> tracked;
  for (std::size_t i = from; i < plan.actions.size(); ++i) {
    const PlanAction& a = plan.actions[i];
    if (a.nameBefore.content.Known()) tracked.insert(KeyOf(a.name));
    if (a.targetBefore.content.Known()) tracked.insert(KeyOf(a.target));
  }
  std::map<std::string, PlanIdentity> first;
  std::map<std::string, std::string> names;
  for (std::size_t i = from; i < plan.actions.size() && first.size() < tracked.size(); ++i) {
    const PlanAction& a = plan.actions[i];
    const std::pair<const std::string*, const PlanIdentity*> touched[] = {
        {&a.name, a.op == PlanAction::kWrite && !a.after.Known() ? nullptr : &a.nameBefore},
        {&a.target, a.op == PlanAction::kExchange ? &a.targetBefore : nullptr},
        {&a.temp, nullptr}};
    for (const auto& [name, identity] : touched) {
      if (name->empty() || (a.op == PlanAction::kWrite && !a.after.Known())) continue;
      std::string key = KeyOf(*name);
      if (tracked.count(key) == 0 || first.count(key) != 0) continue;
      first[key] = identity != nullptr ? *identity : PlanIdentity{};
      names[key] = *name;
    }
  }
  for (const auto& [key, planned] : first) {
    if (!planned.content.Known()) continue;
    if (!Agrees(planned, IdentityOnDisk(names[key], true))) {
      refusedAction = from;
      differing = names[key];
      return Checked::kRefused;
    }
  }
  return Checked::kHolds;
}

}  // namespace

bool ContentsHold(const PlanAction& a, std::string& differing) {
  auto holds = [&](const std::string& name, const PlanIdentity& planned) {
    if (!planned.content.Known()) return true;
    if (Agrees(planned, IdentityOnDisk(name, true))) return true;
    differing = name;
    return false;
  };
  switch (a.op) {
    case PlanAction::kExchange:
      return holds(a.name, a.nameBefore) && holds(a.target, a.targetBefore);
    case PlanAction::kWrite: {
      if (a.after.Known()) return holds(a.name, a.nameBefore);
      bool present = false;
      std::vector<std::uint8_t> region = BytesAt(a.name, a.offset, a.bytes.size(), present);
      if (present && RegionIsOldOrNew(a, region)) return true;
      differing = a.name;
      return false;
    }
    default:
      return true;
  }
}

Checked CheckBefore(Execution& e, const PlanPrimitive& p, std::size_t& refusedAction, std::string& differing) {
  bool undoableChange = p.kind == PlanPrimitive::kCopy || p.kind == PlanPrimitive::kUpdate ||
                        (p.kind == PlanPrimitive::kRename && e.plan->actions[p.action].mayGiveUp);
  if (!e.checked && !undoableChange) {
    Checked checked = CheckRest(e, p.action, refusedAction, differing);
    if (checked != Checked::kHolds) return checked;
    e.checked = true;
  }
  bool first = p.kind == PlanPrimitive::kWrite || p.exchangePart == 0;
  // A removal that frees an exchange's temporary name (the tidy's old backup)
  // is that exchange's first change: the exchange's checks come before it, so
  // that a step that stops there has not removed it.
  std::size_t checkedAction = p.action;
  if (!first && p.kind == PlanPrimitive::kRemove && p.exchangePart < 0) {
    const std::vector<PlanAction>& actions = e.plan->actions;
    std::size_t next = p.action + 1;
    first = next < actions.size() && actions[next].op == PlanAction::kExchange &&
            KeyOf(actions[next].temp) == KeyOf(actions[p.action].name);
    checkedAction = next;
  }
  if (!first) return Checked::kHolds;
  Checked checked = CheckAction(e, checkedAction, p.action, differing);
  if (checked != Checked::kHolds) refusedAction = checkedAction;
  return checked;
}

}  // namespace plan_engine
