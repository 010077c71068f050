// The screens script: everything but the entry script's own screens, loaded on first use.
export { default } from "./ModeRouter";
