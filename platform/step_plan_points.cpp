// The points of a plan: its actions as single changes on names, what every
// name stands for after each of them, and the point that a disk shows.
#include <map>
#include <set>
#include <utility>

#include "platform/step_plan_disk.h"
#include "platform/step_plan_internal.h"

using plan_engine::Agrees;
using plan_engine::KeyOf;

namespace {

using NameStates = std::map<std::string, PlanIdentity>;

// What every name of the plan stands for before the step: the identity each
// action recorded for the names it found, absence for the names it made.
NameStates InitialState(const StepPlan& plan) {
  NameStates state;
  auto first = [&](std::string_view name, PlanIdentity identity) {
    state.emplace(KeyOf(name), identity);  // only the first touch counts
  };
  for (const PlanAction& a : plan.actions) {
    switch (a.op) {
      case PlanAction::kRemove:
        first(a.name, a.nameBefore);
        break;
      case PlanAction::kRename:
      case PlanAction::kCopy:
        first(a.name, a.nameBefore);
        first(a.target, {});
        break;
      case PlanAction::kExchange:
        first(a.name, a.nameBefore);
        first(a.target, a.targetBefore);
        first(a.temp, {});
        break;
      case PlanAction::kWrite:
        if (a.after.Known()) first(a.name, a.nameBefore);
        break;
      case PlanAction::kUpdate:
        break;
    }
  }
  return state;
}

// The names a primitive changes, with what they stand for after it.
void Apply(const StepPlan& plan, const PlanPrimitive& p, NameStates& state,
           std::vector<std::pair<std::string, PlanIdentity>>& changes) {
  changes.clear();
  const PlanAction& a = plan.actions[p.action];
  switch (p.kind) {
    case PlanPrimitive::kRemove:
      changes.emplace_back(KeyOf(p.from), PlanIdentity{});
      break;
    case PlanPrimitive::kRename:
    case PlanPrimitive::kReplace:
      changes.emplace_back(KeyOf(p.to), state[KeyOf(p.from)]);
      changes.emplace_back(KeyOf(p.from), PlanIdentity{});
      break;
    case PlanPrimitive::kKeepAside:
      changes.emplace_back(KeyOf(p.to), state[KeyOf(p.from)]);
      break;
    case PlanPrimitive::kCopy:
      changes.emplace_back(KeyOf(p.to), PlanIdentity{PlanIdentity::kNew, 0, a.nameBefore.content});
      break;
    case PlanPrimitive::kWrite:
      if (a.after.Known()) {
        PlanIdentity written = state[KeyOf(p.from)];
        if (written.kind == PlanIdentity::kAbsent) written.kind = PlanIdentity::kNew;  // the write makes it
        written.content = a.after;
        changes.emplace_back(KeyOf(p.from), written);
      }
      break;
    case PlanPrimitive::kUpdate:
      break;
  }
  for (const auto& [key, identity] : changes) state[key] = identity;
}

}  // namespace

std::vector<PlanPrimitive> FlattenPlan(const StepPlan& plan) {
  std::vector<PlanPrimitive> primitives;
  primitives.reserve(plan.actions.size() + 2);
  for (std::size_t i = 0; i < plan.actions.size(); ++i) {
    const PlanAction& a = plan.actions[i];
    switch (a.op) {
      case PlanAction::kRemove:
        primitives.push_back({PlanPrimitive::kRemove, i, -1, a.name, {}});
        break;
      case PlanAction::kRename:
        primitives.push_back({PlanPrimitive::kRename, i, -1, a.name, a.target});
        break;
      case PlanAction::kExchange:
        primitives.push_back({PlanPrimitive::kKeepAside, i, 0, a.name, a.temp});
        primitives.push_back({PlanPrimitive::kReplace, i, 1, a.target, a.name});
        primitives.push_back({PlanPrimitive::kRename, i, 2, a.temp, a.target});
        break;
      case PlanAction::kCopy:
        primitives.push_back({PlanPrimitive::kCopy, i, -1, a.name, a.target});
        break;
      case PlanAction::kWrite:
        primitives.push_back({PlanPrimitive::kWrite, i, -1, a.name, {}});
        break;
      case PlanAction::kUpdate:
        primitives.push_back({PlanPrimitive::kUpdate, i, -1, a.name, {}});
        break;
    }
  }
  return primitives;
}

PlanMatch MatchPlanProgress(const StepPlan& plan, const DiskView& disk) {
  PlanMatch match;
  if (plan.oldFormat) return match;
  std::vector<PlanPrimitive> primitives = FlattenPlan(plan);
  NameStates state = InitialState(plan);
  std::map<std::string, std::string> nameOfKey;
  for (const PlanAction& a : plan.actions) {
    for (const std::string* name : {&a.name, &a.target, &a.temp}) {
      if (!name->empty()) nameOfKey.emplace(KeyOf(*name), *name);
    }
  }
  // The names whose content some point tracks are hashed; the others only
  // looked up. Every name is asked once.
  std::set<std::string> withContent;
  {
    NameStates walk = state;
    std::vector<std::pair<std::string, PlanIdentity>> changes;
    for (const auto& [key, identity] : walk) {
      if (identity.content.Known()) withContent.insert(key);
    }
    for (const PlanPrimitive& p : primitives) {
      Apply(plan, p, walk, changes);
      for (const auto& [key, identity] : changes) {
        if (identity.content.Known()) withContent.insert(key);
      }
    }
  }
  NameStates onDisk;
  for (const auto& [key, identity] : state) {
    onDisk[key] = disk.identity(nameOfKey[key], withContent.count(key) != 0, disk.context);
  }
  // The names that differ from the plan's point, kept up to date as the
  // primitives are applied one by one: linear in the plan's length.
  std::set<std::string> differing;
  for (const auto& [key, identity] : state) {
    if (!Agrees(identity, onDisk[key])) differing.insert(key);
  }
  std::size_t closest = differing.size() + 1;
  auto consider = [&](long point) {
    if (differing.empty()) {
      match.done = point;
      match.torn = false;
      match.linkLeft = false;
      return;
    }
    if (differing.size() == 1) {
      const std::string& key = *differing.begin();
      auto at = static_cast<std::size_t>(point);
      // The next write cut half-way.
      if (at < primitives.size() && primitives[at].kind == PlanPrimitive::kWrite) {
        const PlanAction& w = plan.actions[primitives[at].action];
        if (w.after.Known() && KeyOf(w.name) == key && disk.torn(w, disk.context)) {
          match = {point, true, false, {}};
          return;
        }
      }
      // The last rename made as a link and an unlink, cut between the two.
      if (at > 0 && primitives[at - 1].kind == PlanPrimitive::kRename && KeyOf(primitives[at - 1].from) == key) {
        const PlanIdentity& moved = state[KeyOf(primitives[at - 1].to)];
        const PlanIdentity& left = onDisk[key];
        if (moved.kind == PlanIdentity::kFile && left.kind == PlanIdentity::kFile && left.inode == moved.inode) {
          match = {point, false, true, {}};
          return;
        }
      }
    }
    if (differing.size() < closest) {
      closest = differing.size();
      // A file whose content the plan tracks says most about what happened.
      std::string shown = *differing.begin();
      for (const std::string& key : differing) {
        if (withContent.count(key) != 0) {
          shown = key;
          break;
        }
      }
      match.differing = nameOfKey[shown];
    }
  };
  consider(0);
  std::vector<std::pair<std::string, PlanIdentity>> changes;
  for (std::size_t i = 0; i < primitives.size(); ++i) {
    const PlanPrimitive& p = primitives[i];
    std::vector<std::string> touched;
    for (const std::string* name : {&p.from, &p.to}) {
      if (!name->empty() && state.count(KeyOf(*name)) != 0) touched.push_back(KeyOf(*name));
    }
    Apply(plan, p, state, changes);
    for (const std::string& key : touched) {
      if (Agrees(state[key], onDisk[key])) differing.erase(key);
      else differing.insert(key);
    }
    consider(static_cast<long>(i + 1));
  }
  if (match.done >= 0) match.differing.clear();
  return match;
}
