// Field paths of the plan document, as the planning layer names them, every
// list counted from 1: "children[2].cost_groups[1].years" is the second
// child's first cost group's years; "children[1].annual_deposits[3]" the
// first child's deposit of plan year 3.

// "children[2].cost_groups[1].years" → ["children", 1, "cost_groups", 0, "years"]
export function pathParts(path) {
  const parts = [];
  for (const piece of path.split('.')) {
    const match = /^([A-Za-z_]+)((?:\[\d+\])*)$/.exec(piece);
    if (!match) return null;
    parts.push(match[1]);
    for (const index of match[2].matchAll(/\[(\d+)\]/g)) parts.push(Number(index[1]) - 1);
  }
  return parts;
}

export function getAt(document, path) {
  let value = document;
  for (const part of pathParts(path) || []) {
    if (value === null || typeof value !== 'object') return undefined;
    value = value[part];
  }
  return value;
}

// Sets the value at the path, making the objects and lists on the way. A list
// grows with zeros up to an index beyond its end (a deposit year).
export function setAt(document, path, value) {
  const parts = pathParts(path);
  let holder = document;
  for (let i = 0; i < parts.length - 1; i += 1) {
    const part = parts[i];
    if (holder[part] === undefined || holder[part] === null || typeof holder[part] !== 'object') {
      holder[part] = typeof parts[i + 1] === 'number' ? [] : {};
    }
    holder = holder[part];
  }
  const last = parts[parts.length - 1];
  if (Array.isArray(holder) && typeof last === 'number') {
    while (holder.length < last) holder.push(0);
  }
  holder[last] = value;
}

// Leaves the field out (the plan then takes its default). An object left
// empty by it stays, as the document had it.
export function deleteAt(document, path) {
  const parts = pathParts(path);
  let holder = document;
  for (let i = 0; i < parts.length - 1; i += 1) {
    holder = holder ? holder[parts[i]] : undefined;
  }
  if (holder && typeof holder === 'object') delete holder[parts[parts.length - 1]];
}

// The path one step up: "children[1].cost_groups[2].years" →
// "children[1].cost_groups[2]" → "children[1].cost_groups" → "children[1]"
// → "children" → "".
export function parentPath(path) {
  if (path.endsWith(']')) return path.slice(0, path.lastIndexOf('['));
  const dot = path.lastIndexOf('.');
  return dot < 0 ? '' : path.slice(0, dot);
}

export function childPath(index) {
  return `children[${index + 1}]`;
}
