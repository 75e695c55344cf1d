// The pharmacist on duty: the selling rule, the duty context and its notices.
export * from "./dutyRules";
export { DutyProvider, useDuty, type DutyContextValue } from "./DutyProvider";
export { DutyBarLine } from "./DutyBarLine";
export { DutyBanner } from "./DutyBanner";
export { DutyNotice, failureText } from "./DutyNotice";
export { SignOnDutyDialog } from "./SignOnDutyDialog";
export * from "./texts";
