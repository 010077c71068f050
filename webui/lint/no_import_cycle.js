// An ESLint rule: no module of src/ may reach itself through its imports. Unlike import/no-cycle it counts
// type-only imports, so modules that share a type also have to meet in a third file, not in each other.
// Dynamic imports count too: a lazy chunk that imports its loader has no order either.
import fs from "node:fs";
import path from "node:path";
import ts from "typescript";

const SOURCE = /\.tsx?$/;

// The file a relative specifier names, or null (packages and assets are never part of a cycle here).
function resolve(from, specifier) {
  if (!specifier.startsWith(".")) return null;
  const base = path.resolve(path.dirname(from), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, path.join(base, "index.ts"), path.join(base, "index.tsx")]) {
    if (SOURCE.test(candidate) && fs.existsSync(candidate) && fs.statSync(candidate).isFile()) return candidate;
  }
  return null;
}

function importsOf(file, text) {
  const found = ts.preProcessFile(text, true, true).importedFiles.map((i) => resolve(file, i.fileName));
  return [...new Set(found.filter((f) => f !== null))];
}

function sourceFiles(dir, into = []) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) sourceFiles(full, into);
    else if (SOURCE.test(entry.name)) into.push(full);
  }
  return into;
}

// The strongly connected components of the graph (Tarjan), as a map from each file in a cycle to its component.
function cycles(graph) {
  let next = 0;
  const index = new Map(),
    low = new Map(),
    stack = [],
    onStack = new Set(),
    component = new Map();
  const visit = (v) => {
    index.set(v, next);
    low.set(v, next++);
    stack.push(v);
    onStack.add(v);
    for (const w of graph.get(v) ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v), low.get(w)));
      } else if (onStack.has(w)) low.set(v, Math.min(low.get(v), index.get(w)));
    }
    if (low.get(v) !== index.get(v)) return;
    const members = new Set();
    let w;
    do {
      w = stack.pop();
      onStack.delete(w);
      members.add(w);
    } while (w !== v);
    if (members.size > 1) for (const m of members) component.set(m, members);
  };
  for (const v of graph.keys()) if (!index.has(v)) visit(v);
  return component;
}

// The shortest way from `from` back to `to` inside one component.
function pathBack(graph, members, from, to) {
  const cameFrom = new Map([[from, null]]);
  const queue = [from];
  while (queue.length > 0) {
    const v = queue.shift();
    if (v === to) break;
    for (const w of graph.get(v) ?? []) {
      if (members.has(w) && !cameFrom.has(w)) {
        cameFrom.set(w, v);
        queue.push(w);
      }
    }
  }
  const steps = [];
  for (let v = to; v !== null; v = cameFrom.get(v)) steps.unshift(v);
  return steps;
}

// One graph per lint run of a tree; rebuilt when the file being linted no longer imports what it holds.
let cached = null;
function analysis(root, file, text) {
  const imports = importsOf(file, text);
  const known = cached?.root === root ? cached.graph.get(file) : undefined;
  if (!cached || cached.root !== root || !known || known.join("\n") !== imports.join("\n")) {
    const graph = new Map(sourceFiles(root).map((f) => [f, importsOf(f, fs.readFileSync(f, "utf8"))]));
    graph.set(file, imports);
    cached = { root, graph, component: cycles(graph) };
  }
  return cached;
}

export const noImportCycle = {
  meta: {
    type: "problem",
    docs: { description: "Forbid imports (type-only and dynamic ones included) that lead back to the importing module" },
    schema: [{ type: "object", properties: { root: { type: "string" } }, additionalProperties: false }],
    messages: { cycle: "Import cycle: {{steps}}" },
  },
  create(context) {
    const root = context.options[0]?.root ?? path.join(context.cwd, "src");
    const file = context.filename;
    if (!file.startsWith(root + path.sep)) return {};
    const { graph, component } = analysis(root, file, context.sourceCode.text);
    const members = component.get(file);
    if (!members) return {};
    const check = (node, source) => {
      if (typeof source?.value !== "string") return;
      const target = resolve(file, source.value);
      if (!target || !members.has(target)) return;
      const steps = [file, ...pathBack(graph, members, target, file)].map((f) => path.relative(root, f));
      context.report({ node: source, messageId: "cycle", data: { steps: steps.join(" → ") } });
    };
    return {
      ImportDeclaration: (node) => check(node, node.source),
      ExportNamedDeclaration: (node) => check(node, node.source),
      ExportAllDeclaration: (node) => check(node, node.source),
      ImportExpression: (node) => check(node, node.source),
    };
  },
};
